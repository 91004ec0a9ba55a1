#pragma once

// One message as a message loop and its filters see it.

#include "kit/core/geometry.h"

namespace kit {

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
using LPMSG = MSG*;

}  // namespace kit
