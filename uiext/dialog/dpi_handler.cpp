/*
 * Converts a window's screen DPI to a percentage of 96, so 144 gives 150; 100 when unknown.
 */
#include "uiext/dialog/dpi_handler.h"

#include "kit/msg/screen_service.h"

namespace kit {

int GetWindowDpiPercent(HWND window) {
    IScreenService* screens = GetScreenService();
    ScreenInfo screen;
    if (!screens || !screens->GetWindowScreen(window, screen) || screen.dpi <= 0) return 100;
    return static_cast<int>(static_cast<unsigned>(screen.dpi) * 100u / 96u);
}

}  // namespace kit
