/*
 * Tests the cache-import front end. IsSpecialFormat and CreateCacheImporter must agree on which
 * paths get an importer, chosen by the extension of the last path component in any letter case.
 * The front's Convert must refuse unsupported, qsv and qlv inputs without changing the destination
 * or leaving a ".tmp" file beside it. ReadTopLevelAtoms is walked over hand-built atom streams
 * with broken sizes and against its count bound. Inputs are written into a fhtest::TempDir by the
 * byte builders Be32, Atom, QlvBytes and QsvBytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/cache_import/bili_parser.h"
#include "engine/cache_import/kux_parser.h"
#include "engine/cache_import/qlv_parser.h"
#include "engine/cache_import/qsv_parser.h"
#include "engine/cache_import/video_analy_front.h"
#include "engine/cache_import/vo_video_analy.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

// Lets unique_ptr return objects from CreateVideoAnaly through ReleaseVideoAnaly instead of plain
// delete.
struct FrontDeleter {
    void operator()(IVoVideoAnaly* analy) const { ReleaseVideoAnaly(analy); }
};
using FrontPtr = std::unique_ptr<IVoVideoAnaly, FrontDeleter>;

enum class Importer { None, Qsv, Kux, Qlv, Bili };

// Tries each concrete parser type in turn, so a test can compare whatever CreateCacheImporter
// returned against an enum; null and any other type both give None.
Importer KindOf(const IVoVideoAnaly* importer) {
    if (importer == nullptr) return Importer::None;
    if (dynamic_cast<const CQsvParser*>(importer) != nullptr) return Importer::Qsv;
    if (dynamic_cast<const MCKuxParser*>(importer) != nullptr) return Importer::Kux;
    if (dynamic_cast<const QlvParser*>(importer) != nullptr) return Importer::Qlv;
    if (dynamic_cast<const BiliParser*>(importer) != nullptr) return Importer::Bili;
    return Importer::None;
}

struct DispatchCase {
    const wchar_t* path;
    Importer importer;
};

TEST(CacheFront, PicksTheImporterByTheLastComponentsExtensionInAnyCase) {
    // Only the last component's final extension counts: "dir.kux/file", "a.kux.mp4" and the
    // dotless "kux" get nothing, and the empty path gets nothing too.
    const DispatchCase cases[] = {
        {L"/v/a.kux", Importer::Kux},
        {L"/v/a.KUX", Importer::Kux},
        {L"/v/a.Qsv", Importer::Qsv},
        {L"/v/a.qlv", Importer::Qlv},
        {L"/v/cache/12345.bilibili", Importer::Bili},
        {L"/v/x.BiliBili", Importer::Bili},
        {L"/v/dir.kux/file", Importer::None},
        {L"/v/x.m4s", Importer::None},
        {L"/v/x.ykv", Importer::None},
        {L"/v/a.kux.mp4", Importer::None},
        {L"/v/kux", Importer::None},
        {L"a\\b.kux", Importer::Kux},  // a backslash is part of the name
        {L"", Importer::None},
    };
    // Each path goes through both IsSpecialFormat overloads, and their answer must match whether
    // CreateCacheImporter yields a parser.
    for (const DispatchCase& c : cases) {
        // SCOPED_TRACE takes narrow text, so the wide path is converted for failure messages.
        SCOPED_TRACE(platform::WideToUtf8(c.path));
        const bool special = c.importer != Importer::None;
        EXPECT_EQ(IsSpecialFormat(c.path), special);
        EXPECT_EQ(IsSpecialFormat(std::wstring(c.path)), special);
        EXPECT_EQ(KindOf(CreateCacheImporter(c.path).get()), c.importer);
    }
    // A null pointer is its own case, apart from the empty string, and must answer false.
    EXPECT_FALSE(IsSpecialFormat(static_cast<const wchar_t*>(nullptr)));
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The destination is filled with "kept" first, so any truncation or overwrite by a refused Convert
// shows up.
TEST(CacheFront, AnInputWithoutImporterLeavesTheDestinationAlone) {
    const fhtest::TempDir dir;
    const std::string dst = dir.File("temp.analy");
    std::ofstream(dst) << "kept";
    const FrontPtr front(CreateVideoAnaly());
    EXPECT_FALSE(front->Convert(platform::Utf8ToWide(dir.File("clip.m4s")).c_str(),
                                platform::Utf8ToWide(dst).c_str()));
    EXPECT_FALSE(front->Convert(platform::Utf8ToWide(dir.File("dir.kux/file")).c_str(),
                                platform::Utf8ToWide(dst).c_str()));
    std::ifstream in(dst);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
}

// ---------------------------------------------------------------------------
// qsv and qlv files are recognised and refused without writing anything.

std::string Be32(uint32_t value) {
    // Big-endian order, most significant byte first: Be32(20) gives the bytes 00 00 00 14.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The size field counts the 8-byte header too: a 2-byte payload gives size 10.
std::string Atom(const std::string& type, const std::string& payload) {
    return Be32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}

std::string QlvBytes() {
    // The two-argument string constructor keeps the NUL after "x"; ReadDescription is later
    // expected to return just "x" from this QQLW payload.
    return Atom("ftyp", "isom\0\0\0\0isom") + Atom("QQLW", std::string("x\0", 2)) +
           Atom("mdat", std::string(1000, '\x5a'));
}

std::string QsvBytes() {
    // A 200-byte header that starts "QIYI VIDEO" with two set bytes, followed by a non-zero body;
    // IsQsvHeader must accept the first 200 bytes.
    std::string header(200, '\0');
    header.replace(0, 10, "QIYI VIDEO");
    header[10] = 2;
    header[86] = 5;
    std::string body(5000, '\0');
    // i * 131 + 7 truncated to char gives a varying pattern rather than a run of zeros.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + 7);
    return header + body;
}

void Write(const std::string& path, const std::string& bytes) {
    // Binary mode, so the bytes are written without newline translation.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CacheFront, QsvAndQlvFilesAreRefusedWithoutAnyOutput) {
    const fhtest::TempDir dir;
    Write(dir.File("video.qsv"), QsvBytes());
    Write(dir.File("video.QLV"), QlvBytes());
    // Refusal must not depend on content: a qlv name holding qsv bytes, and files that don't exist
    // at all, are refused the same way.
    Write(dir.File("other.qlv"), QsvBytes());  // not even an atom file
    for (const char* name : {"video.qsv", "video.QLV", "other.qlv", "absent.qsv", "absent.qlv"}) {
        SCOPED_TRACE(name);
        // Each input gets its own destination, so a file left by one case cannot hide a failure in
        // another.
        const std::string dst = dir.File(std::string(name) + ".analy");
        const FrontPtr front(CreateVideoAnaly());
        EXPECT_FALSE(front->Convert(platform::Utf8ToWide(dir.File(name)).c_str(),
                                    platform::Utf8ToWide(dst).c_str()));
        EXPECT_FALSE(Exists(dst));
        EXPECT_FALSE(Exists(dst + ".tmp"));
    }
    // The temporary from QsvBytes() lives until the end of the full expression, so data() stays
    // valid during the call.
    EXPECT_TRUE(CQsvParser::IsQsvHeader(reinterpret_cast<const uint8_t*>(QsvBytes().data()), 200));
}

TEST(IsoAtoms, WalksTopLevelAtomsAndStopsAtABrokenOne) {
    const fhtest::TempDir dir;
    // A 64-bit-size atom: size field 1, type "free", then the 8-byte large size
    // 0x00000000_00000014 = 20, covering its 16-byte header plus "abcd".
    std::string large = Be32(1) + "free" + std::string(4, '\0') + Be32(16 + 4) + "abcd";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> types;
    };
    // A size of 0 runs to the end of the file. A size under the 8-byte header, a size past the
    // end, or fewer than 8 bytes left all end the walk, and the atoms before them are still
    // listed.
    const Case cases[] = {
        {"plain", QlvBytes(), {"ftyp", "QQLW", "mdat"}},
        {"64-bit size", Atom("ftyp", "isom") + large, {"ftyp", "free"}},
        {"size 0 runs to the end",
         Atom("ftyp", "isom") + Be32(0) + "mdat" + "rest",
         {"ftyp", "mdat"}},
        {"smaller than its header",
         Atom("ftyp", "isom") + Be32(4) + "bad!" + Atom("moov", ""),
         {"ftyp"}},
        {"past the end", Atom("ftyp", "isom") + Be32(4000) + "mdat" + "short", {"ftyp"}},
        {"trailing bytes", Atom("ftyp", "isom") + "abc", {"ftyp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one path; Write truncates it, so no bytes carry over between cases.
        const std::string path = dir.File("atoms.qlv");
        Write(path, c.bytes);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::vector<std::string> types;
        // The walk is bounded by the length passed in, here the exact size written.
        for (const IsoAtom& atom : ReadTopLevelAtoms(file, static_cast<int64_t>(c.bytes.size()))) {
            types.push_back(atom.type);
        }
        std::fclose(file);
        EXPECT_EQ(types, c.types);
    }
    Write(dir.File("d.qlv"), QlvBytes());
    EXPECT_EQ(QlvParser::ReadDescription(dir.File("d.qlv")), std::wstring(L"x"));
}

// A file of nothing but the smallest atoms lists no more than the bound: the
// list would otherwise take several times the file's size in memory.
TEST(IsoAtoms, ATopLevelOfTinyAtomsIsListedOnlyUpToTheBound) {
    const fhtest::TempDir dir;
    std::string bytes;
    // Each atom is the smallest possible, 8 bytes with no payload, and there are 100 more than the
    // bound; exactly kMaxTopLevelAtoms must come back.
    for (size_t i = 0; i < kMaxTopLevelAtoms + 100; ++i) bytes += Be32(8) + "free";
    const std::string path = dir.File("tiny.qlv");
    Write(path, bytes);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::vector<IsoAtom> atoms = ReadTopLevelAtoms(file, static_cast<int64_t>(bytes.size()));
    std::fclose(file);
    EXPECT_EQ(atoms.size(), kMaxTopLevelAtoms);
}

}  // namespace
