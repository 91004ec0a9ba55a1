# Sources of kit/menu/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  menu/smenu_ex.cpp
  menu/smenu_ex_popup.cpp
  menu/smenu_ex_track.cpp
)
