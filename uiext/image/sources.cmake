# Image window with downloaded pictures, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  image/casync_bitmap.cpp
  image/cload_file.cpp
  image/simage_wnd_ex.cpp
)
