#pragma once

// Path and folder helpers on POSIX paths held in wide strings. "/" is the only
// separator; a backslash is an ordinary file-name character. Paths compare
// case-sensitively. Folder results end with "/". There are no length limits.

#include <cstdint>
#include <string>

namespace ShareCode {

// Separators and normal form.

// Appends "/" to a non-empty path that does not end with one.
void AppendSlash(std::wstring& path);
// Native separators; on Linux every separator already is one, so nothing changes.
void ToBackslashes(std::wstring& path);
// A non-empty folder path ends with exactly one added "/" when it had none.
void AddBackslash(std::wstring& path);
// The generic form; on Linux the path itself.
std::wstring ToForwardSlashes(const std::wstring& path);
// Removes one trailing "/", except from the root "/"; returns the result.
std::wstring RemoveTrailingSeparator(std::wstring& path);
// Lexical normal form ("a//./b/../c/" -> "a/c"), without a trailing "/". Case
// is kept.
void NormalizePath(std::wstring& path);
std::wstring NormalizedPath(const std::wstring& path);
// True when the normal forms are non-empty and equal, or both paths exist and
// name the same file.
bool IsSamePath(const std::wstring& path1, const std::wstring& path2);

// Parts of a path.

// The absolute, lexically normal form against the current folder; false only
// for a null path (an empty path gives an empty result).
bool GetFullPath(const wchar_t* path, std::wstring& out);
bool GetFullPathNormalized(const wchar_t* path, std::wstring& out);
// The folder of the path with a trailing "/"; an existing folder and the root
// come back unchanged; a bare file name gives an empty text.
std::wstring GetParentDir(const std::wstring& path);
// The last component; with `removeExtension` also without its extension.
std::wstring GetFileName(const std::wstring& path, bool removeExtension);
// From the last "." of the last component, dot included; a leading dot (a
// hidden file such as ".profile") starts no extension.
std::wstring GetExtension(const std::wstring& path);
// Splits the full path: drive is the root "/", folder the folders below it
// ("home/me/Videos/"), title and extension of the file, the innermost folder
// name, and drive and folder together ("/home/me/Videos/"). An existing folder
// is split as a folder. False for an empty path.
bool SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
               std::wstring& title, std::wstring& extension, std::wstring& innermost,
               std::wstring& driveAndFolder);
// Folder and title of the path with the new extension (dot included by the
// caller); empty when the path cannot be split.
std::wstring ChangeExtension(const std::wstring& path, const std::wstring& extension);
// Puts the name before the file title (mode 0), after it (1) or on both sides
// (2), keeping folder and extension; the result is absolute. Another mode
// gives false with "PathAppendName->未知路径操作类型,<mode>" in `result`.
bool PathAppendName(const std::wstring& path, const std::wstring& name, int mode,
                    std::wstring& result);

// Program and system folders.

// The running executable, from /proc/self/exe.
bool GetExePath(std::wstring& out);
// The executable's folder with a trailing "/".
bool GetExeDir(std::wstring& out);
// There is no system folder: false with an empty text.
bool GetSystemDir(std::wstring& out);
bool GetCurrentDir(std::wstring& out);
// $TMPDIR or /tmp with a trailing "/"; empty when it is not a folder.
std::wstring GetTempDir();
// $XDG_DATA_HOME (default ~/.local/share) with a trailing "/"; absolute, or
// empty without a home folder (platform::XdgDataHome).
std::wstring GetLocalAppData();

// File tests and operations.

// Files and folders.
bool FileExists(const std::wstring& path);
// Existing and not a folder.
bool IsFileExist(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// Existing but not writable by this process.
bool IsReadOnly(const std::wstring& path);
// The file (not a folder) opens for reading, or for reading and writing.
bool CanOpenForRead(const std::wstring& path);
bool CanOpenForReadWrite(const std::wstring& path);
// Size of a readable file; -1 for a null path, a folder or a file that cannot
// be opened.
int64_t QueryFileSize(const wchar_t* path);

// Copies or moves a file or folder. Paths are literal: "*", "?" and "[" are
// name characters. A destination that is an existing folder receives the
// source inside it; otherwise it is the new name and its folders are created.
// An existing target is replaced (folders are merged), or with
// `renameOnCollision` the copy gets a free name "name (2).ext". Symbolic links
// are copied as links.
bool CopyFiles(const std::wstring& source, const std::wstring& destination, bool renameOnCollision);
bool MoveFiles(const std::wstring& source, const std::wstring& destination, bool renameOnCollision);
// Removes a file, link or folder tree for good; links are removed, never followed.
bool DeleteFiles(const std::wstring& path);

}  // namespace ShareCode
