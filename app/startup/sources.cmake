list(APPEND FH_APPCORE_SOURCES
  startup/hw_encoder_check.cpp
)
