# The result dialogs: the batch-success dialog and the list of files that
# could not be used, grouped by reason.
list(APPEND FH_MAINUI_SOURCES
  result/dlg_all_success.cpp
  result/dlg_filter_result.cpp
  result/filter_rows.cpp
  result/lv_adapter_filter_data.cpp)
