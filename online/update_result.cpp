/*
 * Hands the updater's outcome to the next start of the program through one small file in the data
 * folder. WriteUpdateResult checks the outcome and version, writes the text into a freshly created
 * temporary file beside the target and renames it over the target, so a reader sees either the old
 * file or the whole new one. TakeUpdateResult reads that file, removes it whether or not it
 * parses, and turns its two lines back into an UpdateResult, using the same word table as the
 * writer.
 */
#include "online/update_result.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/files/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Each of the twelve outcomes has exactly one word; an outcome missing here could not be written,
// and a word missing here would be dropped on reading.
constexpr std::array<std::pair<UpdateOutcome, const char*>, 12> kWords = {{
    {UpdateOutcome::Updated, "updated"},
    {UpdateOutcome::RolledBack, "rolled-back"},
    {UpdateOutcome::NothingNewer, "nothing-newer"},
    {UpdateOutcome::SystemInstall, "system-install"},
    {UpdateOutcome::Refused, "refused"},
    {UpdateOutcome::NotDownloaded, "not-downloaded"},
    {UpdateOutcome::NotInstalled, "not-installed"},
    {UpdateOutcome::NoUpdateKey, "no-update-key"},
    {UpdateOutcome::NoSpace, "no-space"},
    {UpdateOutcome::Cancelled, "cancelled"},
    {UpdateOutcome::TimedOut, "timed-out"},
    {UpdateOutcome::NoProgramFolder, "no-program-folder"},
}};

// A stray or hostile file is ignored, not shown.
constexpr size_t kMaxFileSize = 256;

// Digits only and at most 18 of them; the empty string passes, which is how a result with no
// offered version round-trips.
bool VersionCode(const std::string& text) {
    return text.size() <= 18 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Loops over partial writes; EINTR retries, while any other error or a zero-byte write gives
// false, leaving the caller to remove the temporary file.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A name nothing holds yet, opened by us alone: a link or file planted under
// a guessable name is never written through.
int CreateFresh(const fs::path& folder, std::string& name) {
    // Names run from update-result.<pid>-0.new up to -99.new, e.g. update-result.4321-0.new for
    // process 4321; only EEXIST tries the next one, and any other open failure returns -1 at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (folder / (std::string(kUpdateResultFile) + "." + std::to_string(::getpid()) + "-" +
                          std::to_string(attempt) + ".new"))
                   .string();
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool IsAbsoluteFolder(const std::string& folder) {
    return !folder.empty() && folder.front() == '/';
}

}  // namespace

bool WriteUpdateResult(const std::string& dataFolder, const UpdateResult& result) {
    const auto word = std::find_if(kWords.begin(), kWords.end(), [&](const auto& entry) {
        return entry.first == result.outcome;
    });
    if (word == kWords.end() || !VersionCode(result.version)) return false;
    if (!IsAbsoluteFolder(dataFolder)) return false;
    const fs::path target = fs::path(dataFolder) / kUpdateResultFile;
    std::string written;
    const int fd = CreateFresh(dataFolder, written);
    if (fd < 0) return false;
    const std::string text =
        std::string("outcome=") + word->second + "\nversion=" + result.version + "\n";
    const bool whole = WriteAll(fd, text);
    const bool closed = ::close(fd) == 0;
    // rename() replaces a link named like the result, never what it names.
    if (!whole || !closed || ::rename(written.c_str(), target.c_str()) != 0) {
        ::unlink(written.c_str());
        return false;
    }
    return true;
}

std::optional<UpdateResult> TakeUpdateResult(const std::string& dataFolder) {
    // No data folder: a file of that name in the current folder is the user's.
    if (!IsAbsoluteFolder(dataFolder)) return std::nullopt;
    const fs::path target = fs::path(dataFolder) / kUpdateResultFile;
    std::string text;
    // Never a blocking open: a FIFO here must not hold up the start.
    const bool read = ShareCode::ReadWholeFile(target.string(), text, kMaxFileSize);
    if (!read && errno == ENOENT) return std::nullopt;
    std::error_code error;
    // The file goes before parsing, so one that is present but unreadable or malformed is not met
    // again at the next start.
    fs::remove(target, error);
    if (!read) return std::nullopt;
    std::optional<UpdateOutcome> outcome;
    std::string version;
    std::istringstream lines(text);
    std::string line;
    // A later line with the same key overrides an earlier one; a missing version line leaves the
    // version empty, which still counts as valid.
    while (std::getline(lines, line)) {
        if (line.rfind("outcome=", 0) == 0) {
            const std::string value = line.substr(8);
            for (const auto& [known, word] : kWords) {
                if (value == word) outcome = known;
            }
        } else if (line.rfind("version=", 0) == 0) {
            version = line.substr(8);
        }
    }
    if (!outcome || !VersionCode(version)) return std::nullopt;
    return UpdateResult{*outcome, version};
}
