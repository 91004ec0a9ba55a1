#pragma once

// A write into a socket or pipe whose reader has gone (the X server ended
// under the window, a later copy that gave up) fails where it is made with
// EPIPE, which the writer handles (Xlib and xcb take it for the connection's
// end), instead of ending the whole program by SIGPIPE with nothing written.
// Caught by a handler that does nothing rather than ignored, so that the
// programs the process starts get the default action back as they start.
// Call it first thing; it stays for the rest of the process.
void KeepBrokenPipesFromEndingTheProgram();
