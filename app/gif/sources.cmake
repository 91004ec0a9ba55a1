list(APPEND FH_APPCORE_SOURCES
  gif/gif_args.cpp
  gif/gif_compress.cpp
  gif/gif_timeline.cpp
  gif/gifsicle_runner.cpp
)

# The GIF optimiser program; tests replace it at run time.
set(FH_GIFSICLE_PATH "/usr/bin/gifsicle" CACHE FILEPATH "The gifsicle program the GIF compression runs")
set_source_files_properties(gif/gifsicle_runner.cpp PROPERTIES
  COMPILE_DEFINITIONS "FH_GIFSICLE_PATH=\"${FH_GIFSICLE_PATH}\"")
