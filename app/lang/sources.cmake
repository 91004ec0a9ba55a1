list(APPEND FH_APPCORE_SOURCES lang/tr.cpp)
