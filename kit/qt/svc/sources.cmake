# Qt services, relative to kit/qt/.
list(APPEND FH_KIT_QT_SVC_SOURCES
  svc/qt_clipboard.cpp
  svc/qt_drop.cpp
  svc/qt_file_dialogs.cpp
  svc/qt_modal_run.cpp
  svc/picker_scale.cpp
  svc/qt_services.cpp
  svc/qt_shell_open.cpp
  svc/qt_tray_icon.cpp
)
