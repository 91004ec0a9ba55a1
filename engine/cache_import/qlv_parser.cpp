/*
 * Recognises ".qlv" cache files without importing them. ReadTopLevelAtoms walks the file's
 * top-level ISO atoms by their size headers. It stops quietly at a malformed atom, at
 * kMaxTopLevelAtoms or on stop, and returns the atoms found so far. ReadDescription takes the
 * payload of the first non-empty "QQLW" atom and decodes it as UTF-16LE text. Convert reads that
 * description only to log it and then returns false; nothing is written.
 */
#include "engine/cache_import/qlv_parser.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/utf.h"

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// count bytes, big-endian; at most 8 fit in the result.
uint64_t BigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// False on a failed seek or a read shorter than length.
bool ReadAt(std::FILE* file, int64_t offset, uint8_t* buffer, size_t length) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, length, file) == length;
}

// A surrogate pair is joined into one code point, a lone surrogate becomes U+FFFD, and an odd last
// byte is dropped. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::wstring Utf16LeToWide(const std::vector<uint8_t>& bytes) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = bytes[i] | (char32_t{bytes[i + 1]} << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = bytes[i + 2] | (char32_t{bytes[i + 3]} << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'\xFFFD' : static_cast<wchar_t>(unit));
    }
    return text;
}

}  // namespace

std::vector<IsoAtom> ReadTopLevelAtoms(std::FILE* file, int64_t fileSize,
                                       const std::atomic<bool>* stop) {
    std::vector<IsoAtom> atoms;
    int64_t offset = 0;
    // The stop flag is polled once per atom.
    while (offset < fileSize && atoms.size() < kMaxTopLevelAtoms &&
           (stop == nullptr || !stop->load())) {
        uint8_t header[16] = {};
        if (fileSize - offset < 8 || !ReadAt(file, offset, header, 8)) break;
        IsoAtom atom;
        atom.offset = offset;
        atom.type.assign(reinterpret_cast<const char*>(header + 4), 4);
        atom.headerSize = 8;
        const uint64_t size32 = BigEndian(header, 4);
        uint64_t size = size32;
        // A 32-bit size of 1 means a 64-bit size follows, making a 16-byte header.
        if (size32 == 1) {
            if (fileSize - offset < 16 || !ReadAt(file, offset + 8, header + 8, 8)) break;
            atom.headerSize = 16;
            size = BigEndian(header + 8, 8);
        } else if (size32 == 0) {
            // A size of 0 means the atom runs to the end of the file.
            size = static_cast<uint64_t>(fileSize - offset);  // up to the end
        }
        // Every atom kept is at least its header in size, so offset always advances and the walk
        // ends.
        if (size < static_cast<uint64_t>(atom.headerSize) ||
            size > static_cast<uint64_t>(fileSize - offset)) {
            break;
        }
        atom.size = static_cast<int64_t>(size);
        atoms.push_back(atom);
        offset += atom.size;
    }
    return atoms;
}

std::optional<std::wstring> QlvParser::ReadDescription(const std::string& path,
                                                       const std::atomic<bool>* stop) {
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const int64_t fileSize = ftello(file.get());
    if (fileSize <= 0) return std::nullopt;
    for (const IsoAtom& atom : ReadTopLevelAtoms(file.get(), fileSize, stop)) {
        // The first "QQLW" atom with a payload wins; empty ones are skipped.
        if (atom.type != "QQLW" || atom.size == atom.headerSize) continue;
        // The payload read is capped at kMaxDescriptionSize bytes.
        const int64_t payload = std::min(atom.size - atom.headerSize, kMaxDescriptionSize);
        std::vector<uint8_t> bytes(static_cast<size_t>(payload));
        if (payload > 0 &&
            !ReadAt(file.get(), atom.offset + atom.headerSize, bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        return Utf16LeToWide(bytes);
    }
    return std::nullopt;
}

bool QlvParser::Convert(const wchar_t* src, const wchar_t* dst) {
    if (src == nullptr || dst == nullptr) return false;
    return Convert(std::wstring(src), std::wstring(dst));
}

// The destination is never used.
bool QlvParser::Convert(const std::wstring& src, const std::wstring&) {
    if (stopFlag) return false;
    const std::optional<std::wstring> description =
        ReadDescription(platform::WideToUtf8(src), &stopFlag);
    // The step that turns the file into media is not part of this system: a
    // qlv file is recognised, never imported, and nothing is written.
    av_log(nullptr, AV_LOG_VERBOSE, "qlv cache file refused%s%s.\n",
           description ? ": " : " (no description)",
           description ? platform::WideToUtf8(*description).c_str() : "");
    return false;
}

void QlvParser::Stop() {
    stopFlag = true;
}

void QlvParser::SetCallBack(IVoAnalyCallBack* newCallBack) {
    callBack = newCallBack;
}
