list(APPEND FH_MAINUI_SOURCES
  main/gif_scale_rule.cpp
  main/main_jobs.cpp
  main/main_dlg.cpp
  main/main_dlg_output.cpp
)
