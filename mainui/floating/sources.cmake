# The floating window, its placement and edge docking.
list(APPEND FH_MAINUI_SOURCES
  floating/dlg_flow.cpp
  floating/flow_dock.cpp)
