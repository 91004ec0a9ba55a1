# File intake: folder walks and drops onto the main window.
list(APPEND FH_MAINUI_SOURCES
  intake/drop_zone.cpp
  intake/file_drop_target.cpp
  intake/folder_walk.cpp)
