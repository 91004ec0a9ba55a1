#pragma once

// What the service library keeps on disk in the per-user data folder: the
// signed-in user with the token ("account.json"), the last configuration
// fetched ("service-config.json") and the machine code's fallback seed. Every
// file is user-only (0600) and replaced atomically.

#include <optional>
#include <string>

namespace orvan {

struct StoredUser {
    std::string token;
    // The API base that issued the token; the token goes nowhere else.
    std::string base;
    std::string uid;
    std::string name;
    std::string avatar;
};

// $XDG_DATA_HOME/FHVideoCompressor (else ~/.local/share/...); empty when no
// home is known.
std::string DefaultDataFolder();
// Creates the folder and its parents (the last with mode 0700).
bool EnsureFolder(const std::string& folder);

// Writes to a temporary file in the same folder, syncs it and renames it over
// the target, mode 0600.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
bool ReadFileBytes(const std::string& path, std::string& bytes);

std::optional<StoredUser> LoadUser(const std::string& folder);
bool SaveUser(const std::string& folder, const StoredUser& user);
void DeleteUser(const std::string& folder);

// 32 hex digits: HMAC-SHA256 keyed by the product id over /etc/machine-id
// (or over a random seed kept in the folder when the system has no id).
// Never the raw id.
std::string MakeMachineCode(const std::string& productId, const std::string& folder,
                            const std::string& machineIdFile = "/etc/machine-id");

}  // namespace orvan
