# Sources of uiext/header/, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  header/sheader_ctrl_ex.cpp
)
