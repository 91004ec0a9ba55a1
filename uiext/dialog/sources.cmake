# Dialog and window bases, the modal-dialog registry and the owner mask.
list(APPEND FH_UIEXT_SOURCES
  dialog/host_extras.cpp
  dialog/dpi_handler.cpp
  dialog/dlg_base_wnd.cpp
  dialog/mgr_dlg_recall.cpp
  dialog/dlg_base.cpp
)
