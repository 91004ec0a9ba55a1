#pragma once

// A fresh settings profile in a temporary folder: HOME and the XDG folders
// point into it while the object lives, so the program starts as on a new
// machine and leaves the user's own settings alone. Offscreen runs also get
// their run-time folder there and one 1920 x 1080 screen; an interactive run
// keeps the display's run-time folder and X authority. The folder is removed
// at the end unless Keep() was called (outputs were written into it).

#include <filesystem>
#include <string>

namespace tryout {

class TryoutProfile {
public:
    explicit TryoutProfile(bool interactive);
    ~TryoutProfile();
    TryoutProfile(const TryoutProfile&) = delete;
    TryoutProfile& operator=(const TryoutProfile&) = delete;

    // False when the folder could not be made; the environment is untouched then.
    bool IsReady() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }
    void Keep() { m_keep = true; }

private:
    std::filesystem::path m_path;
    bool m_keep = false;
};

}  // namespace tryout
