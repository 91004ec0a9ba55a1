# The batch control: the jobs of a file list, the checks before a start,
# job ends handed to the owner as values.
list(APPEND FH_APPCORE_SOURCES
  batch/batch_control.cpp
  batch/batch_services.cpp
  batch/headless_batch.cpp
  batch/job_end_inbox.cpp
  batch/start_checks.cpp
)
