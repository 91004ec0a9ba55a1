list(APPEND FH_APPCORE_SOURCES
  output/app_folders.cpp
  output/folder_fault.cpp
  output/output_record.cpp
  output/output_walk_rule.cpp
  output/path_pieces.cpp
  output/pending_output.cpp
  output/size_text.cpp
  output/unique_file.cpp
  output/work_file_sweep.cpp
  output/work_file_touch.cpp
)
