# Third-party libraries, all from Debian packages (scripts/deps.sh installs them).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavfilter libavutil libavdevice libswscale libswresample)
