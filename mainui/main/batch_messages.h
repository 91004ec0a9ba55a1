#pragma once

// Window messages of the batch, handled by the main window.

// wParam: the id of a job end to take from the batch control (0: none);
// lParam: 1 when every registered job has ended, else 0.
inline constexpr unsigned WM_BATCH_FINISHED = 0x0400 + 2;
// wParam 1: a row was started or stopped while jobs remain; 0 otherwise.
inline constexpr unsigned WM_UPDATE_START_BUTTON = 0x0400 + 3;
