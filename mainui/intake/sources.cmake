# File intake: folder walks, drops onto the main window, new rows' settings.
list(APPEND FH_MAINUI_SOURCES
  intake/file_drop_target.cpp
  intake/folder_walk.cpp
  intake/new_row_param.cpp)
