# The web view control, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  web/swke_webkit.cpp
  web/web_load_timer.cpp
)
