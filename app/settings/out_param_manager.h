#pragma once

// The settings store over "config.ini": one CompressParam per session, the
// output choices, the preferences and the hardware-encoder flag written by
// the checking program. The members are read and written directly by their
// users; the file changes only through Save and SaveCommonSet.

#include <cstdint>
#include <map>
#include <string>

#include "app/settings/compress_param.h"
#include "base/files/file_ini.h"

inline constexpr int32_t kSessionVideo = 1;
inline constexpr int32_t kSessionGif = 2;

class OutParamManager : public ShareCode::CFileIni {
public:
    // An empty store: default settings, no file.
    OutParamManager();
    // Reads the preferences from the file (created empty when missing); the
    // sessions and output choices follow with Load.
    explicit OutParamManager(const std::wstring& path);
    OutParamManager(const OutParamManager&) = default;
    OutParamManager& operator=(const OutParamManager&) = default;
    ~OutParamManager() override = default;

    // Reads the sessions and the output choices, then Validate. Touches no
    // folder but the settings file's: the stored output folder may lie on a
    // share that stopped answering.
    void Load();
    // Replaces values out of range by their defaults (an empty output folder
    // by the default folder); asks no file system.
    void Validate();
    // `stored` unless it is gone (nothing there, or not a folder), else the
    // default output folder. Any other failure to ask it (an I/O error of a
    // share whose server is down) keeps `stored`, with its errno in `error`
    // (0 otherwise). Asks the file system, which a share that stopped
    // answering holds for ever: never on the UI thread.
    static std::wstring CheckedOutputDir(const std::wstring& stored, int* error = nullptr);
    // Writes the sessions and the output choices (at shut-down).
    void Save();
    // Stores and writes the preferences; the job count is held to 1..3.
    void SaveCommonSet(bool createdir, bool hwconfig, int32_t missionnum);

    std::map<int32_t, CompressParam> sessions;  // kSessionVideo, kSessionGif
    std::wstring output;                        // output folder
    std::wstring openfile;                      // last folder of the add-file dialog
    int32_t sessiontype = kSessionVideo;        // the session shown at start
    bool createdir = false;                     // outputs into a product-named sub-folder
    bool hwconfig = true;                       // hardware encoding allowed
    int32_t missionnum = 2;                     // jobs at once, 1..3
    bool needsourcedir = false;                 // each output next to its source
    bool HwEncoderFlag = false;                 // a hardware encoder is available
};
