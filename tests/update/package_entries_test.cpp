// The judgement of a package's entries on its own, without libarchive's
// guards behind it: what it lets through is what gets written.

#include "programs/voup/package_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voup::PackageEntry;
using Kind = PackageEntry::Kind;

// Bounds of 1 GiB unpacked and 1000 entries, far above anything these tests build, so only the
// rule under test can refuse. The first field caps the summed file sizes and the second the entry
// count, as the bounded test below shows.
constexpr voup::PackageBounds kRoomy{1ULL << 30, 1000};

// Fields go name, kind, link target, mode, size; a file defaults to 0644 and 10 bytes.
PackageEntry File(const std::string& name, mode_t mode = 0644, uint64_t size = 10) {
    return {name, Kind::File, "", mode, size};
}
PackageEntry Folder(const std::string& name, mode_t mode = 0755) {
    return {name, Kind::Folder, "", mode, 0};
}
// Symbolic links carry the customary 0777 and no size; the modes test expects that mode to pass.
PackageEntry Link(const std::string& name, const std::string& target) {
    return {name, Kind::Link, target, 0777, 0};
}
PackageEntry HardLink(const std::string& name, const std::string& target) {
    return {name, Kind::HardLink, target, 0644, 0};
}

// An ordinary program folder around the entries under test.
std::vector<PackageEntry> Package(std::vector<PackageEntry> extra) {
    // The root folder, the executable, lib/ and a library file are what the link cases resolve
    // against, e.g. "../FHVideoCompressor" from lib/. They come first, so extra entries are always
    // placed after them.
    std::vector<PackageEntry> entries = {Folder("./"), File("./FHVideoCompressor", 0755),
                                         Folder("./lib/"), File("./lib/libx.so.1.2")};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

TEST(PackageEntries, NamesThatLeaveTheFolderAreRefused) {
    const struct {
        const char* what;
        PackageEntry entry;
    } cases[] = {
        {"absolute", File("/etc/evil")},
        {"parent", File("../evil")},
        {"parent in the middle", File("./lib/../../evil")},
        {"parent at the end", Folder("./lib/..")},
        {"absolute folder", Folder("/tmp/")},
        {"empty name", File("")},
        {"hard link by parent", HardLink("./copy", "../evil")},
        {"hard link absolute", HardLink("./copy", "/etc/passwd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-empty result is the reason for refusal; an empty one means the whole list passed.
        EXPECT_NE(voup::CheckPackageEntries(Package({c.entry}), kRoomy), "");
    }
    // A stray "." component, a doubled slash, a name without "./" and files whose folders are
    // never listed still pass; only names that leave the folder are refused.
    EXPECT_EQ(voup::CheckPackageEntries(Package({File("./a/./b//c"), File("lib/d")}), kRoomy), "");
}

// Links are judged by where they lead once every link the package places is
// followed, not by their text.
TEST(PackageEntries, ALinkIsKeptOnlyWhenItsResolutionStaysInside) {
    // Ten "x" levels down and ten up ends textually where it began. With ./x pointing at the
    // folder itself, each "x" resolves to the root, so the ten ".." climb ten levels above it.
    const std::string deep = "x/x/x/x/x/x/x/x/x/x/../../../../../../../../../..";
    const struct {
        const char* what;
        std::vector<PackageEntry> links;
        bool accepted;
    } cases[] = {
        {"library version link", {Link("./lib/libx.so.1", "libx.so.1.2")}, true},
        {"link to a link",
         {Link("./lib/libx.so", "libx.so.1"), Link("./lib/libx.so.1", "libx.so.1.2")},
         true},
        {"up and down again", {Link("./lib/p", "../FHVideoCompressor")}, true},
        {"the folder itself", {Link("./x", ".")}, true},
        {"a link not yet placed leads back in",
         {Link("./y", "lib/up/FHVideoCompressor"), Link("./lib/up", "..")},
         true},
        {"to nothing the package holds", {Link("./dangling", "lib/none")}, true},
        {"chain through a link to the folder", {Link("./x", "."), Link("./z", deep)}, false},
        {"parent of a link to the folder", {Link("./a", "."), Link("./b", "a/..")}, false},
        {"parent after a link into a sub-folder",
         {Link("./lib/top", ".."), Link("./w", "lib/top/..")},
         false},
        {"link placed after the one that uses it",
         {Link("./b", "a/x/../.."), Link("./a", "lib/..")},
         false},
        {"straight out", {Link("./out", "..")}, false},
        {"absolute", {Link("./abs", "/usr/lib")}, false},
        {"empty target", {Link("./empty", "")}, false},
        {"a loop", {Link("./p", "q"), Link("./q", "p")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = voup::CheckPackageEntries(Package(c.links), kRoomy);
        // The reason is printed when a case comes out the other way.
        EXPECT_EQ(why.empty(), c.accepted) << why;
    }
}

// Written through a link, an entry would land wherever the link points.
TEST(PackageEntries, NothingIsPlacedThroughALinkOrTwice) {
    const struct {
        const char* what;
        std::vector<PackageEntry> entries;
    } cases[] = {
        {"file under a link", {Link("./l", "lib"), File("./l/f")}},
        {"file under a file", {File("./f"), File("./f/g")}},
        {"same name twice", {File("./f"), Link("./f", "lib")}},
        {"link over a folder that holds files", {File("./d/f"), Link("./d", "lib")}},
        {"hard link to a later file", {HardLink("./h", "g"), File("./g")}},
        {"hard link to a folder", {HardLink("./h", "lib")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(voup::CheckPackageEntries(Package(c.entries), kRoomy), "");
    }
    // A hard link to a file placed earlier passes, unlike "hard link to a later file" above.
    EXPECT_EQ(voup::CheckPackageEntries(Package({HardLink("./copy", "lib/libx.so.1.2")}), kRoomy),
              "");
}

TEST(PackageEntries, ModesThatGiveOthersAHoldAreRefused) {
    const struct {
        const char* what;
        PackageEntry entry;
        bool accepted;
    } cases[] = {
        {"set-user-id", File("./a", 04755), false},
        {"set-group-id", File("./a", 02755), false},
        {"sticky folder", Folder("./t/", 01777), false},
        {"world-writable file", File("./a", 0666), false},
        {"world-writable folder", Folder("./t/", 0777), false},
        {"device", {"./null", Kind::Other, "", 0644, 0}, false},
        {"group-writable file", File("./a", 0664), true},
        {"unreadable folder", Folder("./t/", 0), true},
        {"link with the usual 0777", Link("./l", "lib"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 0777 link passes while a 0666 file fails, so a link's own mode is not judged like a
        // file's.
        EXPECT_EQ(voup::CheckPackageEntries(Package({c.entry}), kRoomy).empty(), c.accepted);
    }
}

TEST(PackageEntries, EntriesAndUnpackedBytesAreBounded) {
    std::vector<PackageEntry> many;
    for (int i = 0; i < 20; ++i) many.push_back(File("./f" + std::to_string(i)));
    // Twenty 10-byte files make 200 bytes and 20 entries: {1000, 20} passes, 19 entries is one too
    // few, and 199 bytes is one byte too few.
    EXPECT_EQ(voup::CheckPackageEntries(many, {1000, 20}), "");
    EXPECT_NE(voup::CheckPackageEntries(many, {1000, 19}), "");
    EXPECT_NE(voup::CheckPackageEntries(many, {199, 20}), "");
    // Sizes that wrap around when added up are too much, not little.
    EXPECT_NE(voup::CheckPackageEntries({File("./a", 0644, UINT64_MAX), File("./b", 0644, 2)},
                                        {1000, 20}),
              "");
}

TEST(PackageEntries, ModesAreNormalisedByTheExecuteBit) {
    // Any execute bit gives a file 0755 (0100 too), none gives 0644; folders come out 0755 even
    // from 0 or 01777.
    EXPECT_EQ(voup::NormalisedMode(File("a", 0775)), 0755u);
    EXPECT_EQ(voup::NormalisedMode(File("a", 0100)), 0755u);
    EXPECT_EQ(voup::NormalisedMode(File("a", 0666)), 0644u);
    EXPECT_EQ(voup::NormalisedMode(File("a", 0)), 0644u);
    EXPECT_EQ(voup::NormalisedMode(Folder("d", 0)), 0755u);
    EXPECT_EQ(voup::NormalisedMode(Folder("d", 01777)), 0755u);
}

// Builds a name of `times` copies of `piece`, reserving the full length first since the cases
// below reach megabytes.
std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// No system can place such names; judging them must stay quick.
TEST(PackageEntries, NamesBeyondWhatASystemPlacesAreRefused) {
    // kMaxNameDepth − 1 folders plus the file make exactly kMaxNameDepth components; the next case
    // adds one more "d/".
    const std::string deepest = Repeat("d/", voup::kMaxNameDepth - 1) + "f";
    const struct {
        const char* what;
        std::vector<PackageEntry> entries;
        bool accepted;
    } cases[] = {
        {"as deep as may be", {File(deepest)}, true},
        {"a level deeper", {File("d/" + deepest)}, false},
        {"longest component", {File(std::string(255, 'c'))}, true},
        {"component too long", {File(std::string(256, 'c'))}, false},
        {"name too long", {File(Repeat(std::string(200, 'c') + "/", 21))}, false},
        {"link target too long", {Link("./l", Repeat("y/", 1 << 21))}, false},
        {"hard link target too long", {HardLink("./h", Repeat("y/", 3000))}, false},
        {"many links that walk far",
         [] {
             std::vector<PackageEntry> links;
             for (int i = 0; i < 300; ++i) {
                 // Each target is "lib/../" 580 times plus "lib": 4063 characters, one level deep
                 // at most, yet 1161 components to walk, and 300 such links multiply that walk.
                 links.push_back(Link("./l" + std::to_string(i), Repeat("lib/../", 580) + "lib"));
             }
             return links;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = voup::CheckPackageEntries(Package(c.entries), kRoomy);
        // The length check also holds for accepted cases, whose reason is empty.
        EXPECT_EQ(why.empty(), c.accepted) << why;
        // The reason quotes the name, never the whole of a long one.
        EXPECT_LT(why.size(), 400u);
    }
}

}  // namespace
