#include "online/service_config.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/files/path_helpers.h"
#include "platform/utf.h"

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    if (host.rfind("127.", 0) != 0) {
        return false;
    }
    int dots = 0;
    for (const char c : host) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return dots == 3;
}

struct Field {
    const char* key;
    std::string ServiceConfig::*member;
    bool base;  // must end with "/"
};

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

bool IsAcceptableServiceUrl(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    const std::string scheme = Lower(url.substr(0, schemeEnd));
    const size_t hostStart = schemeEnd + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) {
        hostEnd = url.size();
    }
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos) {
        return false;
    }
    std::string host = authority;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    host = Lower(host);
    if (host.empty()) {
        return false;
    }
    return scheme == "https" || (scheme == "http" && IsLoopbackHost(host));
}

std::string DefaultServiceConfigPath()
{
    std::wstring folder;
    if (!ShareCode::GetExeDir(folder)) {
        return {};
    }
    std::string path = platform::WideToUtf8(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + kServiceConfigFile;
}

ServiceConfig LoadServiceConfig(const std::string& path, const std::string& baseOverride,
                                std::vector<std::string>& problems)
{
    ServiceConfig config;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problems.push_back("no service configuration at " + path + ": running offline");
    } else {
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
            !root.isObject()) {
            problems.push_back("service configuration " + path + " is not a JSON object");
        } else {
            for (const Field& field : kAddressFields) {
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
    }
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
    for (const Field& field : kAddressFields) {
        std::string& value = config.*field.member;
        if (value.empty()) {
            continue;
        }
        if (!IsAcceptableServiceUrl(value) || (field.base && value.back() != '/')) {
            problems.push_back(std::string(field.key) +
                               " refused: an https address is required" +
                               (field.base ? " ending with \"/\"" : ""));
            value.clear();
        }
    }
    return config;
}

ServiceConfig LoadInstalledServiceConfig()
{
    const char* base = std::getenv(kServiceBaseVariable);
    std::vector<std::string> problems;
    ServiceConfig config =
        LoadServiceConfig(DefaultServiceConfigPath(), base != nullptr ? base : "", problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "online: %s\n", problem.c_str());
    }
    return config;
}
