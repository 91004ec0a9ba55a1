# Sources of uiext/list/, relative to uiext/.
list(APPEND FH_UIEXT_SOURCES
  list/mc_adapter_ex.cpp
  list/smc_list_view_ex.cpp
  list/smc_list_view_ex_input.cpp
)
