list(APPEND FH_APPCORE_SOURCES
  startup/hw_encoder_check.cpp
  startup/leftover_work_files.cpp
  startup/startup_pipe.cpp
)
