# The tray icon control, its message window, menu and animation frames.
list(APPEND FH_MAINUI_SOURCES
  tray/shell_notify_hwnd.cpp
  tray/shell_notify_icon.cpp
  tray/tray_animation.cpp
  tray/tray_menu.cpp)
