# Fuzz targets for the readers outside engine/info and engine/io: the cache
# importers, the GIF entry, the INI and JSON readers, the update package and
# the texts that come from servers. Included by CMakeLists.txt.

pkg_check_modules(FH_FUZZ_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(FH_FUZZ_LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(FH_FUZZ_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)

set(FH_FUZZ_TEXT_SOURCES
  platform/utf.cpp platform/legacy_text.cpp platform/regular_file.cpp platform/unique_fd.cpp
  base/text/code_pages.cpp base/text/text_format.cpp base/text/text_buf.cpp)

fh_fuzz_target(kux
  SOURCES fuzz/kux_fuzz.cpp engine/cache_import/kux_io.cpp engine/path_helpers.cpp platform/utf.cpp
  LIBS PkgConfig::FH_FUZZ_FFMPEG)

fh_fuzz_target(cache_atoms
  SOURCES fuzz/cache_atoms_fuzz.cpp engine/cache_import/qlv_parser.cpp
    engine/cache_import/qsv_parser.cpp platform/utf.cpp
  LIBS PkgConfig::FH_FUZZ_FFMPEG)

fh_fuzz_target(gif
  SOURCES fuzz/gif_fuzz.cpp app/gif/gif_timeline.cpp app/gif/gif_args.cpp platform/utf.cpp)

fh_fuzz_target(ini
  SOURCES fuzz/ini_fuzz.cpp base/files/file_ini.cpp base/files/ini_text.cpp
    base/files/ini_encoding.cpp base/files/atomic_file.cpp base/system/debug_sink.cpp
    base/text/string_helpers.cpp base/text/md5.cpp ${FH_FUZZ_TEXT_SOURCES})

fh_fuzz_target(json
  SOURCES fuzz/json_fuzz.cpp platform/safe_json.cpp base/json/json_data.cpp
    programs/voup/update_package.cpp base/text/base64.cpp base/files/file_bytes.cpp
    online/service_config.cpp base/files/path_helpers.cpp base/text/string_helpers.cpp
    base/text/md5.cpp platform/service_url.cpp platform/xdg_dirs.cpp platform/remove_tree.cpp
    ${FH_FUZZ_TEXT_SOURCES}
  LIBS PkgConfig::FH_FUZZ_JSONCPP PkgConfig::FH_FUZZ_CRYPTO)

fh_fuzz_target(package
  SOURCES fuzz/package_fuzz.cpp programs/voup/package_archive.cpp
    programs/voup/package_entries.cpp programs/voup/program_folder.cpp
    platform/remove_tree.cpp ${FH_FUZZ_TEXT_SOURCES}
  LIBS PkgConfig::FH_FUZZ_LIBARCHIVE)

fh_fuzz_target(package_entries
  SOURCES fuzz/package_entries_fuzz.cpp programs/voup/package_entries.cpp)

fh_fuzz_target(net_text
  SOURCES fuzz/net_text_fuzz.cpp base/net/download_name.cpp base/text/base64.cpp
    base/files/file_bytes.cpp engine/cache_import/bili_download_dir.cpp platform/xdg_dirs.cpp
    ${FH_FUZZ_TEXT_SOURCES})

fh_fuzz_target(registry
  SOURCES fuzz/registry_fuzz.cpp base/system/registry_store.cpp base/system/system_folders.cpp
    base/files/atomic_file.cpp base/files/path_helpers.cpp base/text/string_helpers.cpp
    base/text/md5.cpp platform/safe_json.cpp platform/xdg_dirs.cpp platform/remove_tree.cpp
    ${FH_FUZZ_TEXT_SOURCES}
  LIBS PkgConfig::FH_FUZZ_JSONCPP)

fh_fuzz_target(kux_index
  SOURCES fuzz/kux_index_fuzz.cpp engine/cache_import/kux_io.cpp engine/path_helpers.cpp
    platform/utf.cpp
  LIBS PkgConfig::FH_FUZZ_FFMPEG)
