#pragma once

// A private home for row tests: HOME and the XDG folders point into a fresh
// temporary folder, so the "cache" work folder is the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/output/app_folders.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace rowtest {

class PrivateHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string home = temp_.File("home");
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        std::filesystem::create_directories(temp_.File("src"));
    }

    std::filesystem::path CacheDir() const {
        return std::filesystem::path(platform::WideToUtf8(GetCacheDirPath()));
    }

    // Names of the files in the cache folder, sorted.
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(CacheDir(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A source file of `size` bytes in the test's own folder.
    std::string MakeSource(const std::string& name, size_t size) const {
        const std::string path = temp_.File("src/" + name);
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, 'x');
        return path;
    }

    // A copy of a generated medium in the test's own folder.
    std::string CopyMedium(const std::string& medium, const std::string& name) const {
        const std::string path = temp_.File("src/" + name);
        std::filesystem::copy_file(fhtest::MediaPath(medium), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    fhtest::TempDir temp_;
};

inline std::wstring W(const std::string& utf8) {
    return platform::Utf8ToWide(utf8);
}

}  // namespace rowtest
