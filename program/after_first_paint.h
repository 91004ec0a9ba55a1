#pragma once

// Work that must not delay the main window's first picture: run once, on the
// UI thread, as soon as the first paint of a top-level window has been
// delivered (the frame is on its way to the screen), through the event loop.
// Nothing runs when the application ends before any window paints.

#include <functional>

void RunAfterFirstPaint(std::function<void()> work);
