# The batch control: the jobs of the file list, the checks before a start,
# job ends handed to the window as values.
list(APPEND FH_MAINUI_SOURCES
  batch/batch_control.cpp
  batch/batch_services.cpp
  batch/job_end_inbox.cpp
  batch/start_checks.cpp
)
