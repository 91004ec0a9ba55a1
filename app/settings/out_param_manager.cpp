/*
 * Keeps the program's settings in an ini file through the CFileIni base, switching sections before
 * each group of keys. The path constructor reads only the preferences and the hardware flag and
 * sets default output choices. Load then reads both sessions and the output choices and runs
 * Validate, which replaces out-of-range values with defaults. Save writes the sessions and output
 * choices, SaveCommonSet writes the preferences, and CheckedOutputDir is a separate static
 * file-system query.
 */
#include "app/settings/out_param_manager.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "app/formats/output_formats.h"
#include "app/gif/gif_levels.h"
#include "app/output/app_folders.h"
#include "base/files/path_helpers.h"
#include "platform/utf.h"

namespace {

constexpr wchar_t kSectionApp[] = L"APP";
constexpr wchar_t kSectionCommon[] = L"COMMONSET";
constexpr wchar_t kSectionPublic[] = L"PUBLIC";
constexpr wchar_t kSectionVideo[] = L"VIDEO";
constexpr wchar_t kSectionGif[] = L"GIF";

constexpr wchar_t kGifFormat[] = L"gif";
constexpr int32_t kDefaultLevel = 30;
constexpr int32_t kDefaultPixscale = 100;

// Both sessions start from CompressParam's defaults and differ only in format, the GIF session
// getting "gif".
std::map<int32_t, CompressParam> DefaultSessions() {
    std::map<int32_t, CompressParam> sessions;
    sessions[kSessionVideo].format = DefaultOutputFormat().name;
    sessions[kSessionGif].format = kGifFormat;
    return sessions;
}

std::wstring DefaultOutputDir() {
    // The product folder on the desktop, used when the stored folder is empty or gone.
    return GetProductOutputDir(GetDesktopDir(), false);
}

// Above 3 runs at most 3; no count at all means the default 2.
int32_t LimitMissionNum(int32_t missionnum) {
    if (missionnum > 3) return 3;
    if (missionnum <= 0) return 2;
    return missionnum;
}

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

}  // namespace

OutParamManager::OutParamManager() : sessions(DefaultSessions()) {}

OutParamManager::OutParamManager(const std::wstring& path) : sessions(DefaultSessions()) {
    SetFile(path);
    const ReadBatch batch(*this);
    // The output folder and the start session begin at defaults here, because only Load reads
    // their stored values.
    output = DefaultOutputDir();
    sessiontype = kSessionVideo;

    SetSection(kSectionApp);
    HwEncoderFlag = GetBool(L"HwEncoderFlag", false);
    SetSection(kSectionCommon);
    createdir = GetBool(L"createdir", false);
    hwconfig = GetBool(L"hwconfig", true);
    // A missing or zero count reads as 2 through LimitMissionNum, and 5 reads as 3.
    missionnum = LimitMissionNum(GetInt(L"missionnum", 0));
    SetSection(kSectionPublic);
    needsourcedir = GetBool(L"needsourcedir", false);
}

void OutParamManager::Load() {
    // One reading of the file for all keys.
    const ReadBatch batch(*this);
    CompressParam& video = sessions[kSessionVideo];
    SetSection(kSectionVideo);
    // A missing pixscale or level reads as 0, which is outside 10..100, so Validate turns them
    // into 100 and 30.
    video.pixscale = GetInt(L"pixscale", 0);
    video.compresslevel = GetInt(L"compresslevel", 0);
    // An empty format is a choice ("keep the source's container") and must
    // survive the restart; only a missing key means the default.
    video.format = ReadValue(L"format").value_or(std::wstring(DefaultOutputFormat().name));
    video.cmode = GetInt(L"cmode", 0);

    CompressParam& gif = sessions[kSessionGif];
    SetSection(kSectionGif);
    // A missing GIF pixscale also reads as 0 and becomes 100 in Validate.
    gif.pixscale = GetInt(L"pixscale", 0);
    // Level 0 is a saved choice here, so a missing key reads as the default.
    gif.compresslevel = GetInt(L"compresslevel", kDefaultLevel);

    SetSection(kSectionPublic);
    output = GetString(L"output", DefaultOutputDir());
    // Validate resets a type outside the two sessions to video.
    sessiontype = GetInt(L"sessiontype", kSessionVideo);
    openfile = GetString(L"openfile", GetDesktopDir());

    Validate();
}

void OutParamManager::Validate() {
    // Only these two sessions are checked, and operator[] creates either one if it is missing.
    for (const int32_t type : {kSessionVideo, kSessionGif}) {
        CompressParam& param = sessions[type];
        if (!InRange(param.pixscale, 10, 100)) {
            param.pixscale = kDefaultPixscale;
        }
        // The GIF level kGifLevelKeep is exempt from the 10..100 check, so it is saved and
        // restored as it is.
        const bool keptColours = type == kSessionGif && param.compresslevel == kGifLevelKeep;
        if (!keptColours && !InRange(param.compresslevel, 10, 100)) {
            param.compresslevel = kDefaultLevel;
        }
    }
    CompressParam& video = sessions[kSessionVideo];
    // Only a format that FindOutputFormat knows survives; any other falls back to the default.
    if (!FindOutputFormat(video.format)) {
        video.format = DefaultOutputFormat().name;
    }
    if (!InRange(video.cmode, 0, 2)) {
        video.cmode = 0;
    }
    if (output.empty()) {
        output = DefaultOutputDir();
    }
    if (!InRange(sessiontype, kSessionVideo, kSessionGif)) {
        sessiontype = kSessionVideo;
    }
}

std::wstring OutParamManager::CheckedOutputDir(const std::wstring& stored, int* error) {
    if (error != nullptr) *error = 0;
    // An empty value means no folder was ever chosen, so the file system is not asked.
    if (stored.empty()) return DefaultOutputDir();
    struct stat info {};
    if (::stat(platform::WideToUtf8(stored).c_str(), &info) == 0) {
        // Something that exists but is not a folder, such as a file, counts as gone and is
        // replaced.
        return S_ISDIR(info.st_mode) ? stored : DefaultOutputDir();
    }
    // Only a folder that is gone is replaced: a share whose server is down
    // for a moment answers EIO (or ENOTCONN, ETIMEDOUT...) and comes back.
    if (errno == ENOENT || errno == ENOTDIR) return DefaultOutputDir();
    // errno is read straight after stat, before any other call could change it.
    if (error != nullptr) *error = errno;
    return stored;
}

void OutParamManager::Save() {
    // Only the video session writes format and cmode; the GIF format always comes from
    // DefaultSessions.
    const CompressParam& video = sessions[kSessionVideo];
    SetSection(kSectionVideo);
    SetInt(L"pixscale", video.pixscale);
    SetInt(L"compresslevel", video.compresslevel);
    SetString(L"format", video.format);
    SetInt(L"cmode", video.cmode);

    const CompressParam& gif = sessions[kSessionGif];
    SetSection(kSectionGif);
    SetInt(L"pixscale", gif.pixscale);
    SetInt(L"compresslevel", gif.compresslevel);

    SetSection(kSectionPublic);
    SetString(L"output", output);
    SetInt(L"sessiontype", sessiontype);
    SetBool(L"needsourcedir", needsourcedir);
    SetString(L"openfile", openfile);
}

void OutParamManager::SaveCommonSet(bool createdirValue, bool hwconfigValue,
                                    int32_t missionnumValue) {
    createdir = createdirValue;
    hwconfig = hwconfigValue;
    // Held to what a restart would read, so the pool never gets 0 or 7 jobs.
    missionnum = LimitMissionNum(missionnumValue);
    // Written to COMMONSET, the section from which the path constructor reads these three keys
    // back.
    SetSection(kSectionCommon);
    SetBool(L"createdir", createdir);
    SetBool(L"hwconfig", hwconfig);
    SetInt(L"missionnum", missionnum);
}
