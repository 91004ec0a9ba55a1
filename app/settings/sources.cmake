list(APPEND FH_APPCORE_SOURCES settings/out_param_manager.cpp)
