// The settings store's reader on any file: one root key's JSON file, its
// keys opened and their values queried, as the program reads its settings.
// Nothing is ever written back.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/system/registry_store.h"

namespace {

using namespace ShareCode;

// Created once per process; the run aborts if no temporary folder can be made.
const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-registry.XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        return std::string(name);
    }();
    return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    // O_TRUNC replaces whatever the previous input left in the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    ::close(fd);
    // A write error or a short write reports false, and that input is then skipped.
    return done == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file takes the root key's name, so the store finds this input when HKEY_CURRENT_USER is
    // opened.
    if (!WriteFile(Folder() + "/HKEY_CURRENT_USER.json", data, size)) return 0;
    CRegistryStore store(Folder(), [](const std::string&, std::string_view) { return false; });
    // Covers the root itself, a key one level down and a nested path.
    for (const wchar_t* path : {L"", L"Software", L"Software\\Fernhollow\\VideoCompressor"}) {
        HKEY key = nullptr;
        // A key that fails to open is skipped and needs no CloseKey.
        if (store.OpenKey(HKEY_CURRENT_USER, path, KEY_READ, &key) != ERROR_SUCCESS) continue;
        for (const wchar_t* name : {L"", L"a", L"Language"}) {
            uint32_t type = 0;
            uint32_t needed = 0;
            // The first query passes no buffer and only learns the size the value needs.
            store.QueryValue(key, name, &type, nullptr, &needed);
            // The buffer is capped at 1 MiB, so a huge announced size cannot force a huge
            // allocation; the second query may therefore get a buffer smaller than needed.
            std::vector<uint8_t> bytes(std::min<uint32_t>(needed, 1 << 20));
            uint32_t got = static_cast<uint32_t>(bytes.size());
            store.QueryValue(key, name, &type, bytes.data(), &got);
        }
        store.CloseKey(key);
    }
    return 0;
}
