list(APPEND FH_APPCORE_SOURCES
  jobs/batch_result.cpp
  jobs/coder_closer.cpp
  jobs/compress_backend.cpp
  jobs/engine_log.cpp
  jobs/gif_outcome.cpp
  jobs/job_memory.cpp
  jobs/job_settings.cpp
  jobs/media_compress.cpp
  jobs/mission_manager.cpp
  jobs/misson_convert.cpp
  jobs/output_plan.cpp
  jobs/row_report.cpp
)
