# Sources of kit/list/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  list/item_locator.cpp
  list/item_rows.cpp
  list/sheader_ctrl.cpp
  list/sitem_panel.cpp
  list/slist_view.cpp
)
