# The invitation window's name fitting and following.
list(APPEND FH_MAINUI_SOURCES
  invite/invite_geometry.cpp)
