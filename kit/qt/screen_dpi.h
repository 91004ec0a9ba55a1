#pragma once

// The DPI the kit scales by. Qt's own scaling is off (kit/qt/qt_backend.h),
// so a screen's logical DPI (a desktop's Xft.dpi on X11) is what Qt
// reports; a user's QT_SCALE_FACTOR is taken from the environment before Qt
// starts, so that Qt never applies it, and multiplies that DPI here
// instead, as Qt multiplies it with a screen's own factor. The kit then
// turns the DPI into its scale steps, once.

#include <QtGlobal>

class QScreen;

namespace kit::qt {

// QT_SCALE_FACTOR as Qt reads it: a positive number; 1 for anything else.
double ParseScaleFactor(const char* text);
// Reads QT_SCALE_FACTOR into the user's factor and removes it from the
// environment. Before the QApplication exists.
void TakeScaleFactorFromEnvironment();
// Sets the user's factor (1 for anything not positive); changes no window
// by itself.
void SetUserScaleFactor(double factor);

// The screen's logical DPI times the user's factor, rounded.
int KitDpi(const QScreen& screen);

}  // namespace kit::qt
