# The file list: its adapter and controller, the row view, its services.
list(APPEND FH_MAINUI_SOURCES
  filelist/file_adapter.cpp
  filelist/file_list_services.cpp
  filelist/row_view.cpp)
