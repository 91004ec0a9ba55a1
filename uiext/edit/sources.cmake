# Edit and icon extensions, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  edit/register_edit_ex.cpp
  edit/sctrl_edit_ex.cpp
  edit/sctrl_icon_ex.cpp
)
