# The settings dialogs: video and GIF compression settings, preferences.
list(APPEND FH_MAINUI_SOURCES
  settings/dlg_common_set.cpp
  settings/dlg_compress_set.cpp
  settings/dlg_gif_compress.cpp
  settings/edit_common_set.cpp
  settings/gif_size_rule.cpp)
