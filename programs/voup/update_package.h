#pragma once

// The updater's checks on what the service offers: the manifest that
// describes the new version, its Ed25519 signature by the product's update
// key over the version, size, SHA-256 and file name together, and the size
// and SHA-256 a downloaded package must match.
//
// The signed message is the canonical text SignedMessage() builds; the
// packaging script signs exactly these bytes (see programs/README.md).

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

// The last path segment of the URL when it is a plain file name
// ([A-Za-z0-9._-], not starting with "."); empty otherwise.
std::string PackageFileName(const std::string& url);

// "FHVideoCompressor update\n<version>\n<size>\n<sha256>\n<file name>\n".
std::string SignedMessage(const UpdateManifest& manifest);

// Empty when the signature over SignedMessage() verifies with `publicKey`
// (the raw 32-byte Ed25519 key); otherwise why not.
std::string VerifyManifest(const UpdateManifest& manifest, const std::string& publicKey);

// Empty when the file has the manifest's size and SHA-256; otherwise why not.
std::string VerifyPackage(const std::string& path, const UpdateManifest& manifest);

}  // namespace voup
