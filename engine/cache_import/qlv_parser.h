#pragma once

// Importer for ".qlv" cache files, ISO base media files with a "QQLW"
// description atom. Turning one into a media file is not possible here, so
// every file is refused after its atoms were listed: Convert answers false
// and creates neither dst nor dst + ".tmp".

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/cache_import/vo_video_analy.h"

// One top-level atom of an ISO base media file.
struct IsoAtom {
    std::string type;  // four characters
    int64_t offset = 0;
    int64_t headerSize = 0;  // 8, or 16 with a 64-bit size
    int64_t size = 0;        // header included
};

// Real files hold a handful of top-level atoms; a file of nothing but tiny
// ones must not make the list several times the file's size.
inline constexpr size_t kMaxTopLevelAtoms = 1 << 16;

// The top-level atoms of the file from its start, in order. The walk stops at
// the end of the file, at the first atom whose size is smaller than its
// header or runs past the end, after kMaxTopLevelAtoms atoms, or when stop
// reads true.
std::vector<IsoAtom> ReadTopLevelAtoms(std::FILE* file, int64_t fileSize,
                                       const std::atomic<bool>* stop = nullptr);

class QlvParser : public IVoVideoAnaly {
public:
    // The description atom's payload is read up to this size.
    static constexpr int64_t kMaxDescriptionSize = 1 << 20;

    QlvParser() = default;
    ~QlvParser() override = default;
    QlvParser(const QlvParser&) = delete;
    QlvParser& operator=(const QlvParser&) = delete;

    // Always false; creates no file.
    bool Convert(const wchar_t* src, const wchar_t* dst) override;
    bool Convert(const std::wstring& src, const std::wstring& dst);
    void Stop() override;
    void SetCallBack(IVoAnalyCallBack* callBack) override;

    // The text of the first "QQLW" atom with a size other than 0 (UTF-16LE
    // payload); nothing when the file cannot be read or has none.
    static std::optional<std::wstring> ReadDescription(const std::string& path,
                                                       const std::atomic<bool>* stop = nullptr);

private:
    std::atomic<bool> stopFlag{false};
    IVoAnalyCallBack* callBack = nullptr;
};
