# The invitation window's name fitting and following.
list(APPEND FH_MAINUI_SOURCES
  invite/invite_geometry.cpp)
list(APPEND FH_MAINUI_SOURCES
  invite/dlg_invite_comment.cpp)
