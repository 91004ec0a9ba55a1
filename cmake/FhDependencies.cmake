# Third-party libraries, all from Debian packages (scripts/deps.sh installs them).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavfilter libavutil libavdevice libswscale libswresample)

# JSON texts of the base library.
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)

# Qt: only the message loop of platform/ (and later kit/qt/) uses it.
find_package(Qt6 REQUIRED COMPONENTS Core)

# HTTP client (libcurl, OpenSSL flavour) and the regex helper of the base library.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(Boost REQUIRED COMPONENTS regex)

# XML layouts and resource indexes of the UI kit.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

# Qt widgets and painting for the UI kit's backend (kit/qt/); Test for its
# input injection in tests; Svg draws the vector artwork at the scale in use.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Svg Test)

# The X connection the kit's backend tries before Qt starts (libxcb, which
# Qt's own xcb platform uses).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
