#pragma once

// Where the online services live: a read-only JSON file installed next to the
// executable ("service.json"), and the environment variable FH_SERVICE_BASE
// that points every service base at one server (test and staging servers).
// Every address must be https; plain http is accepted only for loopback
// hosts. A refused address is left empty, and that service stays offline.

#include <string>
#include <vector>

#include "platform/service_url.h"

struct ServiceConfig {
    std::string apiBase;     // account, configuration, updates
    std::string secondBase;  // usage events
    std::string adBase;
    std::string crashBase;  // crash reports
    std::string productPage;
    std::string helpPage;
    std::string communityPage;
    std::string supportPage;
    std::string apiKey;     // sent only as a header to the service bases
    std::string caFile;     // trusted certificates; empty: the system's
    std::string updateKey;  // Base64 of the raw Ed25519 key update packages are signed with
};

inline constexpr char kServiceConfigFile[] = "service.json";
inline constexpr char kServiceBaseVariable[] = "FH_SERVICE_BASE";

// The installed file: "<executable's folder>/service.json".
std::string DefaultServiceConfigPath();

// Reads the file, applies `baseOverride` (the value of FH_SERVICE_BASE; empty
// for none) and checks every address. A missing or unreadable file gives an
// empty configuration (offline). `problems` gets one line per refused value.
ServiceConfig LoadServiceConfig(const std::string& path, const std::string& baseOverride,
                                std::vector<std::string>& problems);
// LoadServiceConfig(DefaultServiceConfigPath(), $FH_SERVICE_BASE); problems
// go to standard error.
ServiceConfig LoadInstalledServiceConfig();

using platform::IsAcceptableServiceUrl;
