list(APPEND FH_APPCORE_SOURCES
  rows/failure_reason.cpp
  rows/file_analy_queue.cpp
  rows/item_analyzer.cpp
  rows/item_file_list.cpp
  rows/row_estimate.cpp
)
