# Sources of kit/edit/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  edit/edit_buffer.cpp
  edit/srich_edit.cpp
)
