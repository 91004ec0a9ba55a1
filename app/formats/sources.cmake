list(APPEND FH_APPCORE_SOURCES formats/supported_formats.cpp)
