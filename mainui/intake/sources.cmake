# File intake: drops onto the main window.
list(APPEND FH_MAINUI_SOURCES
  intake/drop_zone.cpp
  intake/file_drop_target.cpp)
