#pragma once

// Shared objects loaded at run time (dlopen), looked up by export name.

#include <string>

namespace platform {

struct HMODULE__;
using HMODULE = HMODULE__*;

// Loads the library at `path` (a bare name goes through the system's library
// search); null on failure, with the reason in LastLibraryError.
HMODULE LoadLibrary(const std::string& path);
// The address of the export, or null.
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
// The loader's text for the last failure on this thread.
std::string LastLibraryError();

}  // namespace platform
