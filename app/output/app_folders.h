#pragma once

// Where the program keeps its settings and work files, and the product-named
// output folder. Folder results end with "/". Without a data folder (no
// absolute $XDG_DATA_HOME, $HOME or home in the user's account, or one in a
// home folder that does not exist) the data folder and every path in it are
// empty, never relative: writers and cleaners then do nothing rather than
// work in the current folder, or make the missing home.

#include <string>

// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share), no trailing
// "/"; absolute or empty.
std::wstring GetCommonAppDataDir();
// GetCommonAppDataDir() + "/FHVideoCompressor/"; empty without a data folder.
std::wstring GetAppDataDir();
// Creates the application-data folder with every missing parent, private to
// the user (mode 0700). Run once at start-up, before the settings are read.
// False when there is none or it cannot be made; the first failure in a
// process is told on standard error, as no log can hold it.
bool EnsureAppDataDir();
// GetAppDataDir() + "config.ini"; empty without a data folder.
std::wstring GetConfigIniPath();
// GetAppDataDir() + "temp/": nothing writes it (row thumbnails are kept in
// memory), the close still empties it; empty without a data folder.
std::wstring GetTempDirPath();
// GetAppDataDir() + "cache/": work copies of download-cache files; empty
// without a data folder.
std::wstring GetCacheDirPath();
// GetAppDataDir() + "outputs.list": the outputs written (output_record.h);
// empty without a data folder.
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

// An empty or relative `folder` (no data folder) is left alone: the current
// folder is the user's. Otherwise it creates the folder (trailing "/"
// expected) when it is missing, one level, private (mode 0700), then
// deletes every file and link directly inside it;
// sub-folders and their contents stay, and so does what a link names. A
// link, a file or anything else but a folder in its place is left as it
// is, with a line in the debug log: it may name the user's files. Files
// that cannot be deleted are skipped. Always 1.
int DeleteFolderFiles(const std::wstring& folder);
