/*
 * Checks an offered update in two stages. ParseManifest accepts only a JSON object whose version,
 * size, sha256, url and sig are all present and well-formed; VerifyManifest then checks the
 * Ed25519 signature over the text SignedMessage builds from the version, size, hash and the file
 * name PackageFileName takes from the url. After the download, VerifyPackage hashes the file
 * through HashFile and compares its size and SHA-256 with the manifest's. Each check returns an
 * empty string on success and a reason otherwise.
 */
#include "programs/voup/update_package.h"

#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>

#include "base/text/base64.h"
#include "platform/safe_json.h"
#include "platform/unique_fd.h"

namespace voup {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// At most 18 digits, so any accepted code fits a signed 64-bit integer.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Lower-case hex, two digits per byte (byte 0x3f gives "3f"), the same case ParseManifest gives
// the manifest's sha256.
std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// SHA-256 of the file and its size, read no further than one byte past
// `maxSize`; false when it is not a regular file or cannot be read.
bool HashFile(const std::string& path, uint64_t maxSize, std::array<unsigned char, 32>& digest,
              uint64_t& size) {
    // O_NONBLOCK and O_NOFOLLOW: whatever took the package's place (a FIFO,
    // a link to a device) is refused, never waited on or read for ever.
    const platform::UniqueFd file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // fstat runs on the descriptor actually opened, so the regular-file test judges the very file
    // that is then read.
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    size = 0;
    std::array<char, 64 * 1024> buffer;
    // Reading stops once size passes maxSize, so a file larger than expected is not read to its
    // end and fails the size comparison.
    while (size <= maxSize) {
        const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
        size += static_cast<uint64_t>(got);
    }
    unsigned int length = 0;
    // A SHA-256 digest is 32 bytes; any other length counts as failure.
    return EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == 32;
}

}  // namespace

std::optional<UpdateManifest> ParseManifest(const std::string& text) {
    Json::Value root;
    if (!platform::ParseJsonSafely(text, root) || !root.isObject()) {
        return std::nullopt;
    }
    UpdateManifest manifest;
    // A missing or non-string key becomes empty, which the checks below reject for version, url,
    // sha256 and sig.
    const auto text_of = [&root](const char* key) {
        return root[key].isString() ? root[key].asString() : std::string();
    };
    manifest.version = text_of("version");
    manifest.url = text_of("url");
    manifest.sha256 = text_of("sha256");
    manifest.signature = text_of("sig");
    // "size" must be a JSON number that fits an unsigned 64-bit integer.
    if (!root["size"].isUInt64() || !AllDigits(manifest.version) || manifest.url.empty() ||
        manifest.sha256.size() != 64 || manifest.signature.empty()) {
        return std::nullopt;
    }
    // Lower-casing lets upper-case hex in the manifest match the output of Hex; any character that
    // is not hex rejects the manifest.
    for (char& c : manifest.sha256) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    manifest.size = root["size"].asUInt64();
    return manifest;
}

std::string VersionCodeOf(const std::string& versionInfo) {
    const size_t open = versionInfo.find('(');
    // The search for ')' starts at '(', so a ')' before it is ignored; "Name 2.6.7 (267) arch"
    // gives "267".
    const size_t close = versionInfo.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) {
        // Without parentheses the whole text must be digits: "267" gives "267", while "2.6.7"
        // gives an empty string.
        return AllDigits(versionInfo) ? versionInfo : std::string();
    }
    const std::string code = versionInfo.substr(open + 1, close - open - 1);
    return AllDigits(code) ? code : std::string();
}

std::string PackageFileName(const std::string& url) {
    // Query and fragment are cut off first, so ".../dl/pkg_267.tar.xz?t=1" yields
    // "pkg_267.tar.xz".
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // A leading dot is refused, so neither "." nor ".." nor a hidden name can come out.
    const bool plain = !name.empty() && name.size() <= 200 && name.front() != '.' &&
                       std::all_of(name.begin(), name.end(), [](unsigned char c) {
                           return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
                       });
    return plain ? name : std::string();
}

std::string SignedMessage(const UpdateManifest& manifest) {
    // The order and every newline must match, byte for byte, the text that was signed; any change
    // to this format makes every existing signature fail to verify.
    return "FHVideoCompressor update\n" + manifest.version + "\n" + std::to_string(manifest.size) +
           "\n" + manifest.sha256 + "\n" + PackageFileName(manifest.url) + "\n";
}

std::string VerifyManifest(const UpdateManifest& manifest, const std::string& publicKey) {
    // Checked before the signature, so a manifest whose url gives no plain file name is refused
    // even when a signature over the empty name would verify.
    if (PackageFileName(manifest.url).empty()) {
        return "the package address names no plain file";
    }
    ShareCode::CBase64Ex base64;
    const std::string signature =
        base64.Decode(manifest.signature.data(), manifest.signature.size());
    // Ed25519 signatures are 64 bytes and raw Ed25519 public keys 32 bytes.
    if (signature.size() != 64 || publicKey.size() != 32) {
        return "signature or key malformed";
    }
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return "the update key cannot be used";
    }
    const std::string message = SignedMessage(manifest);
    if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) != 1) {
        return "signature does not verify";
    }
    return {};
}

std::string VerifyPackage(const std::string& path, const UpdateManifest& manifest) {
    std::array<unsigned char, 32> digest{};
    uint64_t size = 0;
    // The manifest's size is also the read limit, so a longer file stops being read soon after
    // passing it.
    if (!HashFile(path, manifest.size, digest, size)) {
        return "the package cannot be read";
    }
    // The size is compared before the hash, so a wrong size is reported as such rather than as a
    // hash mismatch.
    if (size != manifest.size) {
        return "size " + std::to_string(size) + " differs from " + std::to_string(manifest.size);
    }
    if (Hex(digest.data(), digest.size()) != manifest.sha256) {
        return "SHA-256 differs";
    }
    return {};
}

}  // namespace voup
