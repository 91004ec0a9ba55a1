# The program's tooltips: the factory, the per-host manager and the popup.
list(APPEND FH_UIEXT_SOURCES
  tooltip/mgr_tooltip.cpp
  tooltip/tip_placement.cpp
  tooltip/tooltip_cmn.cpp
)
