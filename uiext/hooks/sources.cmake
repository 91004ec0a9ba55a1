# Window-procedure hooks.
list(APPEND FH_UIEXT_SOURCES
  hooks/hook_table.cpp
  hooks/wnd_hook_chain.cpp
  hooks/hook_wnd_proc.cpp
)
