/*
 * Finds test media under the folder named in FH_TEST_MEDIA, and makes scratch folders that are
 * removed with their content.
 */
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace fhtest {

std::string MediaPath(const std::string& name) {
    const char* dir = std::getenv("FH_TEST_MEDIA");
    if (dir == nullptr || *dir == '\0') {
        // The failure is non-fatal, and the bare name is returned.
        ADD_FAILURE() << "FH_TEST_MEDIA is not set; run the tests through ctest";
        return name;
    }
    std::filesystem::path path = std::filesystem::path(dir) / name;
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "missing test medium " << path;
    }
    return path.string();
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    std::random_device rd;
    for (;;) {
        path_ = base / ("fhtest-" + std::to_string(rd()));
        // A name that already exists gives false and is retried with a new random number; other
        // errors throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace fhtest
