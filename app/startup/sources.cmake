list(APPEND FH_APPCORE_SOURCES
  startup/hw_encoder_check.cpp
  startup/startup_pipe.cpp
)
