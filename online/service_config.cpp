/*
 * Loads service addresses from a JSON file, optionally points all four bases at one override, then
 * vets every address and blanks any that fail. Problems are collected as text lines rather than
 * raised. A missing, unreadable or malformed file still yields a usable, all-empty configuration.
 * One address table drives both the copy from JSON and the final check, so a new address field
 * needs one new row.
 */
#include "online/service_config.h"

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files/path_helpers.h"
#include "platform/regular_file.h"
#include "platform/safe_json.h"
#include "platform/utf.h"

namespace {

// A row of the address table: JSON key, pointer to the ServiceConfig member it fills, and whether
// it is a base that must end with '/'.
struct Field {
    const char* key;
    std::string ServiceConfig::*member;
    bool base;  // must end with "/"
};

// Only these eight members are checked as addresses; apiKey, caFile and updateKey are copied as
// they stand.
constexpr Field kAddressFields[] = {
    {"api_base", &ServiceConfig::apiBase, true},
    {"second_base", &ServiceConfig::secondBase, true},
    {"ad_base", &ServiceConfig::adBase, true},
    {"crash_base", &ServiceConfig::crashBase, true},
    {"product_page", &ServiceConfig::productPage, false},
    {"help_page", &ServiceConfig::helpPage, false},
    {"community_page", &ServiceConfig::communityPage, false},
    {"support_page", &ServiceConfig::supportPage, false},
};

}  // namespace

std::string DefaultServiceConfigPath() {
    std::wstring folder;
    if (!ShareCode::GetExeDir(folder)) {
        return {};
    }
    std::string path = platform::WideToUtf8(folder);
    // The separator is added only when missing; an empty folder string gives the bare relative
    // name "service.json".
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + kServiceConfigFile;
}

ServiceConfig LoadServiceConfig(const std::string& path, const std::string& baseOverride,
                                std::vector<std::string>& problems) {
    ServiceConfig config;
    Json::Value root;
    std::string text;
    // The read is bounded by kJsonMaxBytes. ENOENT is singled out so that a missing file reads as
    // a normal offline setup rather than a read error.
    if (const int error = platform::ReadRegularFile(path, platform::kJsonMaxBytes, text);
        error == ENOENT) {
        problems.push_back("no service configuration at " + path + ": running offline");
    } else if (error != 0) {
        problems.push_back("service configuration " + path +
                           " cannot be read: " + std::strerror(error));
    } else if (!platform::ParseJsonSafely(text, root) || !root.isObject()) {
        problems.push_back("service configuration " + path + " is not a JSON object");
    } else {
        for (const Field& field : kAddressFields) {
            // Values that are not strings (numbers, null, objects) are skipped, leaving the member
            // empty.
            if (root[field.key].isString()) {
                config.*field.member = root[field.key].asString();
            }
        }
        if (root["api_key"].isString()) {
            config.apiKey = root["api_key"].asString();
        }
        if (root["ca_file"].isString()) {
            config.caFile = root["ca_file"].asString();
        }
        if (root["update_key"].isString()) {
            config.updateKey = root["update_key"].asString();
        }
    }
    // Applied after the file, so it wins over file values. An override lacking a trailing '/' gets
    // one before the check, then fills all four bases; the page addresses keep the file's values.
    if (!baseOverride.empty()) {
        std::string base = baseOverride;
        if (base.back() != '/') {
            base += '/';
        }
        if (IsAcceptableServiceUrl(base)) {
            config.apiBase = config.secondBase = config.adBase = config.crashBase = base;
        } else {
            problems.push_back(std::string(kServiceBaseVariable) +
                               " refused: https required (http only for loopback hosts)");
        }
    }
    // Covers file and override values alike. A base in the file without a trailing '/' is refused
    // and cleared, not repaired as the override is.
    for (const Field& field : kAddressFields) {
        std::string& value = config.*field.member;
        if (value.empty()) {
            continue;
        }
        if (!IsAcceptableServiceUrl(value) || (field.base && value.back() != '/')) {
            problems.push_back(std::string(field.key) + " refused: an https address is required" +
                               (field.base ? " ending with \"/\"" : ""));
            value.clear();
        }
    }
    return config;
}

ServiceConfig LoadInstalledServiceConfig() {
    // An unset variable and an empty one both mean no override.
    const char* base = std::getenv(kServiceBaseVariable);
    std::vector<std::string> problems;
    ServiceConfig config =
        LoadServiceConfig(DefaultServiceConfigPath(), base != nullptr ? base : "", problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "online: %s\n", problem.c_str());
    }
    return config;
}
