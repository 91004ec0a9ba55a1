// The JSON readers on any text: the bounded parse every reader goes through,
// the flat-object reader, the update manifest (and its signature check) and
// the service configuration file with its address checks.

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/json_data.h"
#include "fuzz/memory_file.h"
#include "online/service_config.h"
#include "platform/safe_json.h"
#include "programs/voup/update_package.h"

namespace {

// Nesting of the value; the parse promises no more than its bound.
size_t Depth(const Json::Value& value, size_t level) {
    if (level > platform::kJsonMaxDepth + 1) return level;
    size_t deepest = level;
    if (value.isArray() || value.isObject()) {
        for (const Json::Value& child : value) {
            deepest = std::max(deepest, Depth(child, level + 1));
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    std::string errors;
    if (platform::ParseJsonSafely(text, root, &errors)) {
        if ((root.isArray() || root.isObject()) && Depth(root, 1) > platform::kJsonMaxDepth) {
            __builtin_trap();
        }
    } else if (!root.isNull()) {
        __builtin_trap();
    }
    // A tight bound as well, where the two guards must agree.
    platform::ParseJsonSafely(text, root, nullptr, {4, 1 << 16});

    std::map<std::string, std::string> flat;
    ShareCode::ParseFlatJson(text, flat);

    if (const auto manifest = voup::ParseManifest(text)) {
        voup::SignedMessage(*manifest);
        voup::VerifyManifest(*manifest, std::string(32, '\x01'));
    }
    voup::VersionCodeOf(text);
    voup::PackageFileName(text);

    static MemoryFile memory;
    if (memory.Set(data, size)) {
        std::vector<std::string> problems;
        LoadServiceConfig(memory.Path(), size > 0 && data[0] == 'h' ? text : std::string(),
                          problems);
    }
    return 0;
}
