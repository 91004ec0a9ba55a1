# The floating window's placement and edge docking.
list(APPEND FH_MAINUI_SOURCES
  floating/flow_dock.cpp)
