#pragma once

// The program from start to end, in its fixed order:
//   start-up: single-instance guard (a later copy asks the first one to
//   raise its window and ends with 0), the hardware-encoder check (bounded),
//   the Qt backend, the account service (a missing service library ends
//   the program with a box and -1), the crash catcher, the kit application
//   with every control and the web engine started among them, its
//   resources, named ids and UI definition, the translation, the global UI
//   definitions, the main window with its caption and bottom bars and its
//   settings dialogs (start-up progress on the start-up pipe meanwhile), and
//   its message loop;
//   shut-down: the main window's work (jobs stopped and waited for,
//   settings saved, work folders emptied), the single-instance lock, the
//   main window, the account service, the global definitions, the translation,
//   the application, the web engine, the crash catcher.
//
// The result is the loop's (0 after the user confirmed the exit, 128 + the
// signal after a stop signal); an exit() from a library from the
// single-instance lock on (the display lost) ends the process through the
// same shut-down of the window (once the window has its settings; before,
// the lock and sockets are given up) with 1, or 128 + a stop signal taken
// before.

int RunProgram(int argc, char** argv);
