#include "online/update_result.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::pair<UpdateOutcome, const char*>, 7> kWords = {{
    {UpdateOutcome::Updated, "updated"},
    {UpdateOutcome::RolledBack, "rolled-back"},
    {UpdateOutcome::NothingNewer, "nothing-newer"},
    {UpdateOutcome::SystemInstall, "system-install"},
    {UpdateOutcome::Refused, "refused"},
    {UpdateOutcome::NotDownloaded, "not-downloaded"},
    {UpdateOutcome::NotInstalled, "not-installed"},
}};

// A stray or hostile file is ignored, not shown.
constexpr std::streamsize kMaxFileSize = 256;

bool VersionCode(const std::string& text) {
    return text.size() <= 18 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool WriteUpdateResult(const std::string& dataFolder, const UpdateResult& result) {
    const auto word = std::find_if(kWords.begin(), kWords.end(), [&](const auto& entry) {
        return entry.first == result.outcome;
    });
    if (word == kWords.end() || !VersionCode(result.version)) return false;
    const fs::path target = fs::path(dataFolder) / kUpdateResultFile;
    const fs::path written = target.string() + ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << "outcome=" << word->second << "\nversion=" << result.version << "\n";
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(written, target, error);
    if (error) fs::remove(written, error);
    return !error;
}

std::optional<UpdateResult> TakeUpdateResult(const std::string& dataFolder) {
    const fs::path target = fs::path(dataFolder) / kUpdateResultFile;
    std::string text;
    {
        std::ifstream in(target, std::ios::binary);
        if (!in) return std::nullopt;
        text.resize(kMaxFileSize + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
    }
    std::error_code error;
    fs::remove(target, error);
    if (text.size() > static_cast<size_t>(kMaxFileSize)) return std::nullopt;
    std::optional<UpdateOutcome> outcome;
    std::string version;
    std::istringstream lines(text);
    std::string line;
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
