#pragma once

// Qt's modal dialogs as modal runs of the kit (kit/msg/modal_runs.h): the
// program's end rejects the dialog, after closing whatever Qt opened over it
// (a context menu, the picker's own question), so that a stop never waits
// for the user to answer a picker or a box.

class QDialog;

namespace kit::qt {

// QDialog::exec as a modal run; after the program's end the dialog does not
// open and the answer is QDialog::Rejected.
int ExecModal(QDialog& dialog);

}  // namespace kit::qt
