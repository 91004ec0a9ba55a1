# Part host and caption, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  part/register_part.cpp
  part/scaption_ex.cpp
  part/sctrl_part.cpp
)
