#pragma once

// Qt's own picker at the screen's scale, its columns wide enough for what
// they show. Qt's scaling is off (one kit pixel is one device pixel,
// kit/qt/qt_backend.h), so Qt's widgets take the screen's DPI in their
// fonts and style metrics but keep the sizes they set in pixels: the
// dialog's opening size, its side bar, its list's columns. At 200 % that
// would be text of double size in a dialog of 100 %. Those sizes are set
// here in lengths of the dialog's font instead, so the whole dialog grows
// with the scale; the size, type and date columns are measured on the texts
// they show (sizes, the types the filters let through, dates in the
// locale's short form), and the dialog opens wide enough for them.

#include <QFileDialog>

namespace kit::qt {

// Before the dialog is shown, after its filters are set.
void FitPicker(QFileDialog& dialog);

}  // namespace kit::qt
