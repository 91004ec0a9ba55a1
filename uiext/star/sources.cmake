# Star rating, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  star/sstars_rating.cpp
)
