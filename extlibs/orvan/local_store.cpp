/*
 * Keeps the signed-in user as a compact JSON file and derives a per-product machine code. Files
 * are written through WriteFileAtomic, which writes a temporary sibling, syncs it and renames it
 * over the target. They are read back through the size-limited regular-file reader.
 * MakeMachineCode prefers the system's machine id, then a seed kept in the folder, then a new
 * random seed.
 */
#include "extlibs/orvan/local_store.h"

#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/regular_file.h"
#include "platform/safe_json.h"
#include "platform/xdg_dirs.h"

namespace orvan {

namespace {

constexpr char kUserFile[] = "/account.json";
constexpr char kSeedFile[] = "/machine-seed";

// Two lowercase digits per byte, high nibble first: the byte 0xA7 becomes "a7".
std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Strips only trailing newlines, carriage returns and spaces, so a seed ending in a newline hashes
// the same as one without.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Loops over short writes and retries on EINTR; a write returning zero counts as failure, so the
// loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Fills the buffer from getrandom across partial reads and returns twice as many hex digits as
// bytes; any other error gives an empty string.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

}  // namespace

std::string DefaultDataFolder() {
    // The program's own rule, so both find the same folder.
    const std::string data = platform::XdgDataHome();
    return data.empty() ? std::string() : data + "/FHVideoCompressor";
}

bool EnsureFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') {
        return false;
    }
    // Each ancestor is tried with mode 0755 and its result ignored, so existing ones pass; for
    // /a/b/c this tries /a and /a/b before c itself.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0755);
    }
    // EEXIST is accepted, but the stat below still requires a directory, so an existing file of
    // that name fails.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".XXXXXX";
    // The six X's are replaced in place, giving a unique file beside the target so the rename
    // stays within one filesystem.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // mkostemp creates 0600 already; say so for clarity against a changed umask.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close runs even after an earlier failure so the descriptor is released, and a failed close
    // also fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    return platform::ReadRegularFile(path, platform::kJsonMaxBytes, bytes) == 0;
}

std::optional<StoredUser> LoadUser(const std::string& folder) {
    std::string text;
    if (folder.empty() || !ReadFileBytes(folder + kUserFile, text)) {
        return std::nullopt;
    }
    Json::Value root;
    // A user needs a non-empty string token; anything else reads as no user.
    if (!platform::ParseJsonSafely(text, root) || !root.isObject() || !root["token"].isString() ||
        root["token"].asString().empty()) {
        return std::nullopt;
    }
    StoredUser user;
    user.token = root["token"].asString();
    // A member of another type (an object, an array) reads as empty.
    const auto member = [&root](const char* key) {
        const Json::Value& value = root[key];
        return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
    };
    // Files written before the base was recorded read with an empty one.
    user.base = member("base");
    user.uid = member("uid");
    user.name = member("name");
    user.avatar = member("avatar");
    return user;
}

bool SaveUser(const std::string& folder, const StoredUser& user) {
    if (!EnsureFolder(folder)) {
        return false;
    }
    Json::Value root(Json::objectValue);
    root["token"] = user.token;
    root["base"] = user.base;
    root["uid"] = user.uid;
    root["name"] = user.name;
    root["avatar"] = user.avatar;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return WriteFileAtomic(folder + kUserFile, Json::writeString(writer, root));
}

void DeleteUser(const std::string& folder) {
    if (!folder.empty()) {
        ::unlink((folder + kUserFile).c_str());
    }
}

std::string MakeMachineCode(const std::string& productId, const std::string& folder,
                            const std::string& machineIdFile) {
    std::string seed;
    // Seeds are tried in order: the machine id file, the seed in the folder, then a new random one
    // whose write is best effort with its result ignored.
    if (!ReadFileBytes(machineIdFile, seed) || Trimmed(seed).empty()) {
        const std::string seedPath = folder + kSeedFile;
        if (folder.empty() || !ReadFileBytes(seedPath, seed) || Trimmed(seed).empty()) {
            seed = RandomHex(16);
            if (EnsureFolder(folder)) {
                WriteFileAtomic(seedPath, seed);
            }
        }
    }
    seed = Trimmed(seed);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (::HMAC(EVP_sha256(), productId.data(), static_cast<int>(productId.size()),
               reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest,
               &length) == nullptr) {
        return {};
    }
    // Only the first 16 of the 32 SHA-256 digest bytes are kept, giving 32 hex digits.
    return Hex(digest, 16);
}

}  // namespace orvan
