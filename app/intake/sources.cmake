# File intake: the files a path stands for.
list(APPEND FH_APPCORE_SOURCES
  intake/background_walk.cpp
  intake/file_intake.cpp
  intake/folder_walk.cpp
  intake/intake_texts.cpp
  intake/intake_worker.cpp
  intake/kernel_file_systems.cpp
  intake/name_order.cpp
  intake/open_folder.cpp
  intake/page_choice.cpp
)
