list(APPEND FH_APPCORE_SOURCES
  startup/command_line_files.cpp
  startup/hw_encoder_check.cpp
  startup/leftover_work_files.cpp
  startup/output_folder_check.cpp
  startup/path_question.cpp
  startup/startup_pipe.cpp
)
