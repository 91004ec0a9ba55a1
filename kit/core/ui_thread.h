#pragma once

// The UI thread: the thread that created the application object. Windows,
// layouts, resources and the application belong to it; other threads post
// messages (and, later, create bitmaps) and nothing else. Debug builds check
// this at the kit's entry points.

#include <cassert>

namespace kit {

// Called by the application's constructor; a later call moves the mark.
void MarkUiThread();
// True on the UI thread, and anywhere before one is marked.
bool IsUiThread();

}  // namespace kit

#define KIT_ASSERT_UI_THREAD() assert(::kit::IsUiThread() && "UI thread only")
