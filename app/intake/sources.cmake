# File intake: the files a path stands for.
list(APPEND FH_APPCORE_SOURCES
  intake/folder_walk.cpp
)
