// The updater against a loopback service: it stages only a package whose
// size, SHA-256 and signature match, waits for the program to end first, and
// refuses bad arguments.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text/base64.h"
#include "online/service_test_server.h"
#include "support/test_media.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;

constexpr char kManifestPath[] = "/api/v1/update/manifest";
constexpr char kPackagePath[] = "/files/fh-268.deb";

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Base64(const std::string& bytes) {
    ShareCode::CBase64Ex base64;
    return base64.Encode(bytes.data(), bytes.size());
}

std::string Sha256(const std::string& bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// A signing key made for this test run.
class UpdateKey {
public:
    UpdateKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    std::string PublicKey() const {
        std::string raw(32, '\0');
        size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length);
        return raw;
    }
    std::string Sign(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        std::string signature(64, '\0');
        size_t length = signature.size();
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, PkeyDeleter> m_key;
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envOwned = env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("XDG_DATA_HOME=", 0) != 0) {
            envOwned.push_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : envOwned) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, owned[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pid that no process has any more.
pid_t EndedPid() {
    const pid_t pid = Spawn({"/bin/true"}, {});
    WaitExit(pid);
    return pid;
}

// The updater installed in a folder of its own, with its configuration.
class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir.path() / "bin");
        m_updater = (m_dir.path() / "bin" / "VoUp").string();
        fs::copy_file(FH_VOUP, m_updater);
        std::ofstream(m_dir.path() / "bin" / "service.json")
            << R"({"update_key":")" << Base64(m_key.PublicKey()) << R"("})";
        m_payload =
            "\x7f"
            "package bytes\0with zeros" +
            std::string(100000, 'p');
    }

    std::string ManifestFor(const std::string& payload, const std::string& version = "268") {
        const std::string digest = Sha256(payload);
        return R"({"version":")" + version + R"(","url":")" +
               m_server.Base().substr(0, m_server.Base().size() - 1) + kPackagePath +
               R"(","size":)" + std::to_string(payload.size()) + R"(,"sha256":")" + Hex(digest) +
               R"(","sig":")" + Base64(m_key.Sign(digest)) + R"("})";
    }

    std::vector<std::string> Args(pid_t parent,
                                  const std::string& appFile = "/opt/fh/FHVideoCompressor") const {
        return {m_updater,
                "/appfile=" + appFile,
                "/oversea=1",
                "/ppid=" + std::to_string(parent),
                "/urlbasemain=" + m_server.Base(),
                "/verinfo=FHVideoCompressor 2.6.7 (267) linux-x86_64"};
    }

    int Run(const std::vector<std::string>& args) {
        return WaitExit(Spawn(args, {"XDG_DATA_HOME=" + DataHome()}));
    }

    std::string DataHome() const { return (m_dir.path() / "data").string(); }
    fs::path UpdateFolder() const { return m_dir.path() / "data" / "FHVideoCompressor" / "update"; }
    std::vector<fs::path> Staged() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(UpdateFolder(), error), end; !error && it != end;
             it.increment(error)) {
            files.push_back(it->path());
        }
        return files;
    }

    fhtest::TempDir m_dir;
    UpdateKey m_key;
    ServiceTestServer m_server;
    std::string m_updater;
    std::string m_payload;
};

TEST_F(UpdaterFixture, GoodPackageIsStagedUnderItsName) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath, ScriptedReply{200, m_payload, "application/octet-stream"});
    EXPECT_EQ(Run(Args(EndedPid())), 0);
    const auto staged = Staged();
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].filename(), "fh-268.deb");
    EXPECT_EQ(fhtest::ReadText(staged[0].string()), m_payload);
    const auto manifest = m_server.RequestsTo(kManifestPath);
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest[0].Param("ver"), "FHVideoCompressor 2.6.7 (267) linux-x86_64");
    EXPECT_EQ(manifest[0].Param("os"), "linux-amd64");
}

TEST_F(UpdaterFixture, AnythingThatDoesNotVerifyIsNeverStaged) {
    const std::string other = m_payload + "x";
    const struct {
        const char* name;
        std::function<ScriptedReply()> manifest;
        std::string served;
        int exit;
    } cases[] = {
        {"other bytes served",
         [&] {
             return ScriptedReply{200, ManifestFor(m_payload)};
         },
         m_payload.substr(1) + "!", 4},
        {"size differs",
         [&] {
             return ScriptedReply{200, ManifestFor(m_payload)};
         },
         other, 4},
        {"signature by another key",
         [&] {
             std::string text = ManifestFor(m_payload);
             const size_t at = text.find(R"("sig":")") + 7;
             text.replace(at, text.find('"', at) - at, Base64(UpdateKey().Sign(Sha256(m_payload))));
             return ScriptedReply{200, text};
         },
         m_payload, 4},
        {"plain http to a remote host",
         [&] {
             std::string text = ManifestFor(m_payload);
             const size_t at = text.find(R"("url":")") + 7;
             text.replace(at, text.find('"', at) - at, "http://files.example.org/fh.deb");
             return ScriptedReply{200, text};
         },
         m_payload, 4},
        {"malformed manifest",
         [&] {
             return ScriptedReply{200, R"({"version":"268"})"};
         },
         m_payload, 4},
        {"nothing newer (204)",
         [&] {
             return ScriptedReply{204, ""};
         },
         m_payload, 2},
        {"same version",
         [&] {
             return ScriptedReply{200, ManifestFor(m_payload, "267")};
         },
         m_payload, 2},
        {"service failing",
         [&] {
             return ScriptedReply{500, "{}"};
         },
         m_payload, 3},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_server.On("GET", kManifestPath, entry.manifest());
        m_server.On("GET", kPackagePath,
                    ScriptedReply{200, entry.served, "application/octet-stream"});
        EXPECT_EQ(Run(Args(EndedPid())), entry.exit);
        EXPECT_TRUE(Staged().empty());
    }
}

TEST_F(UpdaterFixture, WaitsForTheLiveProgramToEnd) {
    m_server.On("GET", kManifestPath, ScriptedReply{204, ""});
    const pid_t program = Spawn({"/bin/sleep", "60"}, {});
    ASSERT_GT(program, 0);
    std::error_code error;
    const std::string running =
        fs::read_symlink("/proc/" + std::to_string(program) + "/exe", error).string();
    ASSERT_FALSE(error);

    // A pid that runs something else is refused at once.
    EXPECT_EQ(Run(Args(program, "/opt/fh/FHVideoCompressor")), 6);

    const pid_t updater = Spawn(Args(program, running), {"XDG_DATA_HOME=" + DataHome()});
    EXPECT_FALSE(m_server.WaitForRequests(kManifestPath, 1, 500ms));
    ::kill(program, SIGTERM);
    EXPECT_EQ(WaitExit(updater), 2);
    WaitExit(program);
    EXPECT_EQ(m_server.RequestsTo(kManifestPath).size(), 1u);
}

TEST_F(UpdaterFixture, BadArgumentsChangeNothing) {
    const pid_t ended = EndedPid();
    const std::vector<std::vector<std::string>> cases = {
        {m_updater},
        {m_updater, "/appfile=/opt/fh/FHVideoCompressor", "/ppid=" + std::to_string(ended),
         "/urlbasemain=" + m_server.Base()},
        {m_updater, "/appfile=relative/FHVideoCompressor", "/ppid=" + std::to_string(ended),
         "/urlbasemain=" + m_server.Base(), "/verinfo=FHVideoCompressor 2.6.7 (267)"},
        {m_updater, "/appfile=/opt/fh/FHVideoCompressor", "/ppid=12x",
         "/urlbasemain=" + m_server.Base(), "/verinfo=FHVideoCompressor 2.6.7 (267)"},
        {m_updater, "/appfile=/opt/fh/FHVideoCompressor", "/ppid=" + std::to_string(ended),
         "/urlbasemain=http://api.example.org/", "/verinfo=FHVideoCompressor 2.6.7 (267)"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(Run(args), 6);
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
