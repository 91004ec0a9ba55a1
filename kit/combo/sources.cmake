# Sources of kit/combo/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  combo/scombo_box.cpp
  combo/scombo_list_base.cpp
  combo/sdropdown_wnd.cpp
  combo/slist_box.cpp
)
