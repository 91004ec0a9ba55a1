#pragma once

// The updater's steps, each testable on its own: the manifest the service
// describes the new version with, the checks a downloaded package must pass
// (size, SHA-256, Ed25519 signature over the digest by the product's update
// key), and a safe file name for the staged package.

#include <cstdint>
#include <optional>
#include <string>

namespace voup {

struct UpdateManifest {
    std::string version;  // a version code, digits only
    std::string url;
    uint64_t size = 0;
    std::string sha256;     // 64 lower-case hex digits
    std::string signature;  // Base64 of the 64-byte Ed25519 signature
};

// Nullopt unless every member is present and well-formed.
std::optional<UpdateManifest> ParseManifest(const std::string& text);

// The version code inside a version text "Name 2.6.7 (267) arch"; empty
// when there is none.
std::string VersionCodeOf(const std::string& versionInfo);

// Empty when the file matches; otherwise why not. `publicKey` is the raw
// 32-byte Ed25519 key.
std::string VerifyPackage(const std::string& path, const UpdateManifest& manifest,
                          const std::string& publicKey);

// The last path segment of the URL when it is a plain file name
// ([A-Za-z0-9._-], not starting with "."), else "FHVideoCompressor-<version>.pkg".
std::string StagedName(const std::string& url, const std::string& version);

}  // namespace voup
