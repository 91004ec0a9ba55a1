// Every reader of JSON from files and services over one table of hostile
// texts: nesting far deeper than any real document, text larger than the
// cap, a cut-off document, and the reader's own valid document. Hostile input
// reads as malformed (the reader keeps its defaults); it never throws or ends
// the process.

#include <gtest/gtest.h>
#include <json/value.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json/json_data.h"
#include "engine/cache_import/bili_parser.h"
#include "extlibs/orvan/account_service.h"
#include "extlibs/orvan/local_store.h"
#include "online/service_config.h"
#include "online/service_test_server.h"
#include "platform/safe_json.h"
#include "programs/voup/update_package.h"

namespace {

// Overwrites the file with the exact bytes, for readers that take a folder and read a fixed file
// name from it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One reader: its valid document (a JSON object) and whether it accepted a
// text, i.e. read the values of the valid document from it.
struct Reader {
    const char* name;
    std::string valid;
    std::function<bool(const std::string& text, const std::string& folder)> accepts;
};

// Each accepts returns true only when the reader took the text and yielded the valid document's
// values; a reader that stops early or falls back to its defaults gives false.
std::vector<Reader> Readers() {
    return {
        {"ParseJsonSafely", R"({"k":"v"})",
         [](const std::string& text, const std::string&) {
             Json::Value root;
             const bool ok = platform::ParseJsonSafely(text, root);
             // On failure ParseJsonSafely must leave root null rather than partly filled.
             EXPECT_TRUE(ok || root.isNull());
             return ok && root["k"] == "v";
         }},
        {"CJsonCppReader", R"({"k":"v"})",
         [](const std::string& text, const std::string&) {
             ShareCode::CJsonCppReader reader;
             Json::Value root;
             return reader.Parse(text, root) && root["k"] == "v";
         }},
        {"ParseFlatJson", R"({"k":"v"})",
         [](const std::string& text, const std::string&) {
             // Nested members end the walk (false) but keep what came before.
             std::map<std::string, std::string> values;
             ShareCode::ParseFlatJson(text, values);
             return values["k"] == "v";
         }},
        {"service configuration reply", R"({"latest_version":"268"})",
         [](const std::string& text, const std::string&) {
             const auto config = orvan::ParseServerConfig(text);
             return config && config->latestVersion == "268";
         }},
        {"account.json", R"({"token":"t-1","uid":"u-1"})",
         [](const std::string& text, const std::string& folder) {
             WriteFile(folder + "/account.json", text);
             const auto user = orvan::LoadUser(folder);
             return user && user->token == "t-1" && user->uid == "u-1";
         }},
        {"update manifest",
         R"({"version":"268","url":"https://dl.example.org/p","size":10,"sig":"c2ln",)"
         R"("sha256":")" +
             std::string(64, 'a') + R"("})",
         [](const std::string& text, const std::string&) {
             // The valid manifest needs a 64-character sha256, which is why it is built from
             // pieces.
             const auto manifest = voup::ParseManifest(text);
             return manifest && manifest->version == "268" && manifest->size == 10;
         }},
        {"installed service configuration", R"({"api_base":"https://api.example.org/"})",
         [](const std::string& text, const std::string& folder) {
             const std::string path = folder + "/service.json";
             WriteFile(path, text);
             std::vector<std::string> problems;
             // Accepted only when apiBase comes from the file; problems collects the reasons,
             // which the test does not inspect.
             return LoadServiceConfig(path, "", problems).apiBase == "https://api.example.org/";
         }},
        {"bilibili .videoInfo", R"({"title":"t","cid":5,"loadedSize":"1","totalSize":"1"})",
         [](const std::string& text, const std::string& folder) {
             WriteFile(folder + "/.videoInfo", text);
             const BiliVideoItem item = BiliParser::ReadVideoInfo(folder);
             // valid must be set and the title and cid taken from the file.
             return item.valid && item.title == "t" && item.cid == 5;
         }},
    };
}

// The valid document with one more member in front.
std::string WithLeadingMember(const std::string& valid, const std::string& member) {
    // Drops the valid document's opening brace and puts the member in front, e.g. {"k":"v"} with
    // "n":1 becomes {"n":1,"k":"v"}, so a reader must get past the hostile member before it
    // reaches the valid values.
    return "{" + member + "," + valid.substr(1);
}

TEST(JsonReaders, HostileTextReadsAsMalformedValidTextAsItself) {
    // 200000 levels, far beyond any depth a reader allows.
    constexpr size_t kDeep = 200000;
    const std::string deepArrays = std::string(kDeep, '[') + std::string(kDeep, ']');
    std::string deepObjects;
    // 20000 nested objects, each {"a": around the next, closed by 20000 braces.
    for (size_t i = 0; i < kDeep / 10; ++i) deepObjects += R"({"a":)";
    deepObjects += '1';
    deepObjects.append(kDeep / 10, '}');
    // The padding value alone is kJsonMaxBytes characters, so any document containing it is over
    // the cap.
    const std::string pad = R"("pad":")" + std::string(platform::kJsonMaxBytes, 'x') + "\"";
    const auto nested = [](size_t levels) {
        return std::string(levels, '[') + "1" + std::string(levels, ']');
    };
    // kJsonMaxDepth − 1 arrays inside the enclosing object make exactly kJsonMaxDepth levels.
    const std::string atLimit = nested(platform::kJsonMaxDepth - 1);
    const std::string pastLimit = nested(platform::kJsonMaxDepth);

    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        const struct {
            const char* name;
            std::string text;
            bool accepted;
        } cases[] = {
            {"deep arrays alone", deepArrays, false},
            {"unterminated depth", std::string(kDeep, '['), false},
            {"deep member", WithLeadingMember(reader.valid, R"("deep":)" + deepArrays), false},
            {"deep objects", WithLeadingMember(reader.valid, R"("deep":)" + deepObjects), false},
            {"larger than the cap", WithLeadingMember(reader.valid, pad), false},
            {"cut off", reader.valid.substr(0, reader.valid.size() - 1), false},
            {"empty", "", false},
            {"modest nesting", WithLeadingMember(reader.valid, R"("n":[[[[[[[[1]]]]]]]])"), true},
            // The document's own object is the first level.
            {"at the depth limit", WithLeadingMember(reader.valid, R"("n":)" + atLimit), true},
            {"one level deeper", WithLeadingMember(reader.valid, R"("n":)" + pastLimit), false},
            {"brackets in a string are no nesting",
             WithLeadingMember(reader.valid, R"("s":")" + std::string(300, '[') + "\""), true},
            {"valid", reader.valid, true},
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            // A fresh folder per case, so a file written by one case cannot be read by the next.
            fhtest::TempFolder folder;
            EXPECT_EQ(reader.accepts(entry.text, folder.Path()), entry.accepted);
        }
    }
}

// The depth bound is ours, counted before jsoncpp sees the text: its own
// stack limit is only the second guard and says another reason.
TEST(JsonReaders, TheDepthBoundIsOurOwnCount) {
    const auto nested = [](size_t levels) {
        return std::string(levels, '[') + "1" + std::string(levels, ']');
    };
    const std::string ours = "JSON nested deeper than ";
    const struct {
        const char* name;
        std::string text;
        size_t maxDepth;
        bool accepted;
    } cases[] = {
        {"at the default bound", nested(platform::kJsonMaxDepth), platform::kJsonMaxDepth, true},
        {"one past the default bound", nested(platform::kJsonMaxDepth + 1), platform::kJsonMaxDepth,
         false},
        {"at a small bound", nested(4), 4, true},
        {"one past a small bound", nested(5), 4, false},
        {"brackets in comments are no nesting", "/* [[[[[ */ // [[[[[\n" + nested(4), 4, true},
        {"brackets in strings are no nesting", R"(["[[[[[", "\"[[[["])", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value root;
        std::string errors;
        platform::JsonLimits limits;
        limits.maxDepth = c.maxDepth;
        EXPECT_EQ(platform::ParseJsonSafely(c.text, root, &errors, limits), c.accepted) << errors;
        if (!c.accepted) {
            // The message must be exactly "JSON nested deeper than " plus the bound, so a
            // rejection coming from jsoncpp's own stack limit, which says something else, fails
            // here.
            EXPECT_EQ(errors, ours + std::to_string(c.maxDepth));
        }
    }
}

}  // namespace
