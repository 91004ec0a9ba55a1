list(APPEND FH_MAINUI_SOURCES
  main/main_jobs.cpp
  main/main_dlg.cpp
  main/main_dlg_output.cpp
  main/main_dlg_intake.cpp
  main/main_dlg_batch.cpp
  main/main_dlg_paths.cpp
  main/batch_progress.cpp
  main/main_dialogs.cpp
  main/main_bars.cpp
)
