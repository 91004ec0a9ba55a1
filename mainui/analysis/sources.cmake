# The add dialog: paths analysed into rows with thumbnails, on a worker.
list(APPEND FH_MAINUI_SOURCES
  analysis/analy_file_worker.cpp
  analysis/analy_texts.cpp
  analysis/dlg_analy_file.cpp
  analysis/row_thumbnail.cpp)
