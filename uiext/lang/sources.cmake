list(APPEND FH_UIEXT_SOURCES lang/language_pack.cpp)
