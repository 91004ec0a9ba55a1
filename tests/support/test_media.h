#pragma once

#include <filesystem>
#include <string>

namespace fhtest {

// Path of a generated test medium (tests/fixtures/make_media.sh); the test
// fails when the fixture folder is missing.
std::string MediaPath(const std::string& name);

// A fresh folder under the system temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    // A folder made in `base`, on whatever disk that is.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace fhtest
