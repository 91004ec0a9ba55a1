#pragma once

// Where the program keeps its settings and work files, and the product-named
// output folder. Folder results end with "/". A system folder that cannot be
// found gives an empty text, so paths built from it are relative.

#include <string>

// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share), no trailing "/".
std::wstring GetCommonAppDataDir();
// GetCommonAppDataDir() + "/FHVideoCompressor/".
std::wstring GetAppDataDir();
// Creates the application-data folder with every missing parent, private to
// the user (mode 0700). Run once at start-up, before the settings are read.
bool EnsureAppDataDir();
// GetAppDataDir() + "config.ini".
std::wstring GetConfigIniPath();
// GetAppDataDir() + "temp/": row thumbnails.
std::wstring GetTempDirPath();
// GetAppDataDir() + "cache/": work copies of download-cache files.
std::wstring GetCacheDirPath();
// GetAppDataDir() + "outputs.list": the outputs written (output_record.h).
std::wstring GetOutputRecordPath();

// The desktop folder (XDG), no trailing "/".
std::wstring GetDesktopDir();

// base + "/" (unless base ends with one) + "Fernhollow Video Compressor".
// With `create`: while a file (not a folder) of that name is in the way,
// "(0)", "(1)", ... is appended to the folder name; then the folder is made
// (an existing one is fine). Returns the path either way.
std::wstring GetProductOutputDir(const std::wstring& base, bool create);

// True for a folder name GetProductOutputDir gives (without its parent):
// the program's own outputs, which a folder walk leaves out.
bool IsProductOutputDirName(const std::wstring& name);

// Creates the folder (trailing "/" expected) when it is missing, one level,
// private (mode 0700), then deletes every file and link directly inside it;
// sub-folders and their contents stay, and so does what a link names. A
// link, a file or anything else but a folder in its place is left as it
// is, with a line in the debug log: it may name the user's files. Files
// that cannot be deleted are skipped. Always 1.
int DeleteFolderFiles(const std::wstring& folder);
