# The tray icon's menu composition and animation frames.
list(APPEND FH_MAINUI_SOURCES
  tray/tray_animation.cpp
  tray/tray_menu.cpp)
