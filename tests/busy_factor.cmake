# How many runnable tasks each core has when ctest starts (the one-minute
# load over the cores, rounded up, at least 1), times FH_TEST_TIME_SCALE when
# a person set it: the factor every test's time limit is stretched by. The
# tests' own waits measure the same thing as they go (tests/support).
if(DEFINED FH_BUSY_FACTOR)
  return()
endif()
set(FH_BUSY_FACTOR 1)
cmake_host_system_information(RESULT fh_cores QUERY NUMBER_OF_LOGICAL_CORES)
if(EXISTS /proc/loadavg AND fh_cores GREATER 0)
  file(READ /proc/loadavg fh_loadavg)
  if(fh_loadavg MATCHES "^([0-9]+)")
    math(EXPR FH_BUSY_FACTOR "(${CMAKE_MATCH_1} + ${fh_cores}) / ${fh_cores}")
    if(FH_BUSY_FACTOR GREATER 10)
      set(FH_BUSY_FACTOR 10)
    endif()
  endif()
endif()
if("$ENV{FH_TEST_TIME_SCALE}" MATCHES "^[1-9][0-9]?$")
  math(EXPR FH_BUSY_FACTOR "${FH_BUSY_FACTOR} * $ENV{FH_TEST_TIME_SCALE}")
endif()
