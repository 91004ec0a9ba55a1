# Combo box and list box extensions, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  combo/register_combo_ex.cpp
  combo/scombobox_ex.cpp
  combo/sdropdown_wnd_ex.cpp
  combo/slistbox_ex.cpp
)
