# The tip dialog: notices and yes/no questions.
list(APPEND FH_UIEXT_SOURCES
  tip/dlg_tip_china.cpp
  tip/tip_request.cpp
)
