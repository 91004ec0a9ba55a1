# Sources of kit/panel/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  panel/spanel.cpp
  panel/sscroll_view.cpp
)
