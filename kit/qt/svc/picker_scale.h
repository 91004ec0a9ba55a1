#pragma once

// Qt's own picker at the screen's scale. Qt's scaling is off (one kit pixel
// is one device pixel, kit/qt/qt_backend.h), so Qt's widgets take the
// screen's DPI in their fonts and style metrics but keep the sizes they set
// in pixels: the dialog's opening size, its side bar, its list's columns.
// At 200 % that is text of double size in a dialog of 100 %. Those sizes
// are set here in lengths of the dialog's font instead, as Qt has them at
// 100 %, so the whole dialog grows with the scale.

#include <QFileDialog>

namespace kit::qt {

// Before the dialog is shown; at 100 % it is left as Qt makes it.
void FitPickerToScale(QFileDialog& dialog);

}  // namespace kit::qt
