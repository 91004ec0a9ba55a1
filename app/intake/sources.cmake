# File intake: the files a path stands for.
list(APPEND FH_APPCORE_SOURCES
  intake/file_intake.cpp
  intake/folder_walk.cpp
  intake/page_choice.cpp
)
