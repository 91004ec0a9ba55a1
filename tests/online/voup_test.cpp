// The updater against a loopback service, with a stand-in program in a
// folder of the test's own: whatever does not verify, arrive whole or arrive
// at all changes nothing, and the program is started again knowing why; it
// waits for the program to end first, and says which argument it refuses.
// The whole update of an installed copy is tests/update's.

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
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text/base64.h"
#include "online/service_test_server.h"
#include "support/child_process.h"
#include "support/hostile_file.h"
#include "support/poll_until.h"
#include "support/test_media.h"

// The process environment, which Spawn copies into each child.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;

// Routes the loopback server answers. The package path ends in the file name that ManifestFor
// signs.
constexpr char kManifestPath[] = "/api/v1/update/manifest";
constexpr char kPackagePath[] = "/files/fh-268.tar.gz";

// Lets unique_ptr free OpenSSL keys and digest contexts.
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

// Returns the raw 32-byte SHA-256 digest, not hex; Hex and Base64 turn it into text where that is
// needed.
std::string Sha256(const std::string& bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Two lowercase digits per byte, high nibble first. For example, byte 0x3c gives kDigits[3] '3'
// then kDigits[12] 'c', so "3c".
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
    // Each instance generates its own Ed25519 pair. A temporary UpdateKey() therefore signs with a
    // key that service.json does not hold.
    UpdateKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    // An Ed25519 public key is 32 raw bytes; SetUp writes it base64-encoded into service.json.
    std::string PublicKey() const {
        std::string raw(32, '\0');
        size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length);
        return raw;
    }
    // Ed25519 signs the whole message in one call with no digest named, and always yields 64
    // bytes.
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

// Runs args[0] by path with no PATH search. The given env entries come first, followed by the
// parent's environment minus any XDG_DATA_HOME, so the child sees no data folder except one the
// test passes. Returns -1 if posix_spawn fails.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // argv needs non-const char*, so the strings are copied into vectors that stay alive until
    // posix_spawn returns.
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

// Returns the child's exit code, or -1 when it did not exit normally, for example when a signal
// ended it.
int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pid that no process has any more.
pid_t EndedPid() {
    // /bin/true is reaped here, so the updater is given a parent id with no live process behind
    // it.
    const pid_t pid = Spawn({"/bin/true"}, {});
    WaitExit(pid);
    return pid;
}

// The updater in a program folder of its own, with its configuration and a
// stand-in program that notes each start.
class UpdaterFixture : public ::testing::Test {
protected:
    // Copies the built updater into lib/fhvideocompressor beside a service.json that holds this
    // run's public key. It writes a shell script as the program, which appends "started" to the
    // starts file. It ends by taking the lib/ snapshot each test compares against.
    void SetUp() override {
        fs::create_directories(AppFolder());
        m_updater = (AppFolder() / "VoUp").string();
        fs::copy_file(FH_VOUP, m_updater);
        std::ofstream(AppFolder() / "service.json")
            << R"({"update_key":")" << Base64(m_key.PublicKey()) << R"("})";
        std::ofstream(AppFile()) << "#!/bin/sh\necho started >> '" << Starts() << "'\n";
        // The script must be executable for the updater to start it.
        fs::permissions(AppFile(), fs::perms::owner_all);
        // The payload is just over 100000 bytes and is not a valid archive.
        m_payload =
            "\x7f"
            "package bytes\0with zeros" +
            std::string(100000, 'p');
        m_before = Snapshot();
    }

    // The signed text lists a heading, the version, the decimal size, the hex digest and the file
    // name, each ended by a newline. The manifest repeats version, size and digest and adds a url
    // and the base64 signature. The url is not part of the signed text. The base's trailing slash
    // is dropped before kPackagePath, so "X/" becomes "X/files/fh-268.tar.gz".
    std::string ManifestFor(const std::string& payload, const std::string& version = "268") {
        const std::string digest = Hex(Sha256(payload));
        const std::string message = "FHVideoCompressor update\n" + version + "\n" +
                                    std::to_string(payload.size()) + "\n" + digest +
                                    "\nfh-268.tar.gz\n";
        return R"({"version":")" + version + R"(","url":")" +
               m_server.Base().substr(0, m_server.Base().size() - 1) + kPackagePath +
               R"(","size":)" + std::to_string(payload.size()) + R"(,"sha256":")" + digest +
               R"(","sig":")" + Base64(m_key.Sign(message)) + R"("})";
    }

    // appFile defaults to the script. The version code 267 in /verinfo is what manifest versions
    // are compared with: in the tests, 267 and 100 give nothing-newer and 268 goes on.
    std::vector<std::string> Args(pid_t parent, const std::string& appFile = "") const {
        return {m_updater,
                "/appfile=" + (appFile.empty() ? AppFile().string() : appFile),
                "/oversea=1",
                "/ppid=" + std::to_string(parent),
                "/urlbasemain=" + m_server.Base(),
                "/verinfo=FHVideoCompressor 2.6.7 (267) linux-x86_64"};
    }

    // Each run gets the test's XDG_DATA_HOME and FH_VOUP_START_WINDOW_MS=300, then any extra
    // entries, and returns the exit code.
    int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {"XDG_DATA_HOME=" + DataHome(),
                                        "FH_VOUP_START_WINDOW_MS=300"};
        all.insert(all.end(), env.begin(), env.end());
        return WaitExit(Spawn(args, all));
    }

    fs::path AppFolder() const { return m_dir.path() / "lib" / "fhvideocompressor"; }
    fs::path AppFile() const { return AppFolder() / "FHVideoCompressor"; }
    std::string Starts() const { return (m_dir.path() / "starts").string(); }
    std::string DataHome() const { return (m_dir.path() / "data").string(); }
    // Lies under DataHome(), so every file the updater writes follows the XDG_DATA_HOME that Run
    // passes.
    fs::path DataFolder() const { return m_dir.path() / "data" / "FHVideoCompressor"; }
    fs::path UpdateFolder() const { return DataFolder() / "update"; }
    // A missing folder is reported through error_code instead of throwing and yields an empty
    // list. "Nothing downloaded" therefore holds whether or not the folder exists.
    std::vector<fs::path> Downloaded() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(UpdateFolder(), error), end; !error && it != end;
             it.increment(error)) {
            files.push_back(it->path());
        }
        return files;
    }
    // Every name under lib/ with its bytes.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path() / "lib")) {
            // Folders and links are recorded with empty content, so an added or removed entry
            // still changes the map.
            files[entry.path().string()] =
                entry.is_regular_file() ? fhtest::ReadText(entry.path().string()) : "";
        }
        return files;
    }
    // The outcome the program is told, read and removed as the program does.
    std::string TakeOutcome() const {
        const std::string path = (DataFolder() / "update-result").string();
        std::string text = fhtest::ReadText(path);
        fs::remove(path);
        // Only the first line is kept, e.g. "outcome=refused". Removing the file lets the next
        // case in a loop start without one.
        return text.substr(0, text.find('\n'));
    }
    // The stand-in was started again (it has ended when this returns).
    bool StartedAgain() const {
        // Polls up to 100 times at 50 ms, about 5 s. The starts file is removed so that the next
        // check needs a new start.
        for (int i = 0; i < 100; ++i) {
            if (!fhtest::ReadText(Starts()).empty()) {
                fs::remove(Starts());
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    fhtest::TempDir m_dir;
    UpdateKey m_key;
    ServiceTestServer m_server;
    std::string m_updater;
    std::string m_payload;
    // Taken in SetUp; tests that change lib/ on purpose take it again.
    std::map<std::string, std::string> m_before;
};

// A 204 reply means nothing newer: exit 2, and exactly one manifest request carrying the ver and
// os query parameters.
TEST_F(UpdaterFixture, AsksWithTheRunningVersionAndSaysWhenNothingIsNewer) {
    m_server.On("GET", kManifestPath, ScriptedReply{204, ""});
    EXPECT_EQ(Run(Args(EndedPid())), 2);
    const auto manifest = m_server.RequestsTo(kManifestPath);
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest[0].Param("ver"), "FHVideoCompressor 2.6.7 (267) linux-x86_64");
    EXPECT_EQ(manifest[0].Param("os"), "linux-amd64");
    EXPECT_EQ(TakeOutcome(), "outcome=nothing-newer");
    EXPECT_TRUE(StartedAgain());
}

// Each row pairs a manifest with the bytes served. Exit 4 with refused marks what fails
// verification, 3 with not-downloaded marks bytes that do not arrive whole or a failing service,
// and 2 marks a version that is not newer.
TEST_F(UpdaterFixture, AnythingThatDoesNotVerifyOrArriveChangesNothing) {
    // One byte longer than the size the manifest states.
    const std::string other = m_payload + "x";
    const struct {
        const char* name;
        std::function<ScriptedReply()> manifest;
        std::string served;
        int exit;
        const char* outcome;
    } cases[] = {
        {"other bytes served",
         [&] {
             // Same length as the payload, since one byte is dropped and one appended, but with
             // another digest.
             return ScriptedReply{200, ManifestFor(m_payload)};
         },
         m_payload.substr(1) + "!", 4, "refused"},
        {"size differs",
         [&] {
             return ScriptedReply{200, ManifestFor(m_payload)};
         },
         other, 3, "not-downloaded"},
        {"signature by another key",
         [&] {
             // Signs the raw digest with an unrelated key, so both the key and the message are
             // wrong.
             std::string text = ManifestFor(m_payload);
             // +7 skips the seven characters of "sig":" to the start of the value, which runs up
             // to the next quote.
             const size_t at = text.find(R"("sig":")") + 7;
             const std::string signature = Base64(UpdateKey().Sign(Sha256(m_payload)));
             text.replace(at, text.find('"', at) - at, signature);
             return ScriptedReply{200, text};
         },
         m_payload, 4, "refused"},
        {"signature over the digest alone",
         [&] {
             std::string text = ManifestFor(m_payload);
             const size_t at = text.find(R"("sig":")") + 7;
             // Right key, wrong message: only the hex digest is signed instead of the full signed
             // text.
             text.replace(at, text.find('"', at) - at, Base64(m_key.Sign(Hex(Sha256(m_payload)))));
             return ScriptedReply{200, text};
         },
         m_payload, 4, "refused"},
        {"version raised after signing",
         [&] {
             std::string text = ManifestFor(m_payload);
             // Version is the manifest's first field, so the first quoted "268" (5 characters) is
             // its value; the signature still covers 268.
             text.replace(text.find(R"("268")"), 5, R"("999")");
             return ScriptedReply{200, text};
         },
         m_payload, 4, "refused"},
        {"signed, but no archive",
         [&] {
             // Manifest and bytes agree, but the payload is no archive.
             return ScriptedReply{200, ManifestFor(m_payload)};
         },
         m_payload, 4, "refused"},
        {"plain http to a remote host",
         [&] {
             std::string text = ManifestFor(m_payload);
             const size_t at = text.find(R"("url":")") + 7;
             // The url lies outside the signed text, so the signature stays valid; the plain-http
             // scheme alone must cause the refusal.
             text.replace(at, text.find('"', at) - at, "http://files.example.org/fh-268.tar.gz");
             return ScriptedReply{200, text};
         },
         m_payload, 4, "refused"},
        {"malformed manifest",
         [&] {
             // No url, size, digest or signature.
             return ScriptedReply{200, R"({"version":"268"})"};
         },
         m_payload, 4, "refused"},
        {"nothing newer (204)",
         [&] {
             return ScriptedReply{204, ""};
         },
         m_payload, 2, "nothing-newer"},
        {"same version",
         [&] {
             // 267 equals the running code and 100 is lower; both end with exit 2.
             return ScriptedReply{200, ManifestFor(m_payload, "267")};
         },
         m_payload, 2, "nothing-newer"},
        {"older version",
         [&] {
             return ScriptedReply{200, ManifestFor(m_payload, "100")};
         },
         m_payload, 2, "nothing-newer"},
        {"service failing",
         [&] {
             return ScriptedReply{500, "{}"};
         },
         m_payload, 3, "not-downloaded"},
    };
    // All cases share one fixture, so TakeOutcome and StartedAgain clear each case's result and
    // start marker before the next case runs.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_server.On("GET", kManifestPath, entry.manifest());
        m_server.On("GET", kPackagePath,
                    ScriptedReply{200, entry.served, "application/octet-stream"});
        EXPECT_EQ(Run(Args(EndedPid())), entry.exit);
        EXPECT_TRUE(Downloaded().empty());
        EXPECT_EQ(Snapshot(), m_before);
        EXPECT_EQ(TakeOutcome(), std::string("outcome=") + entry.outcome);
        EXPECT_TRUE(StartedAgain());
    }
}

// A reply longer than the manifest's size is cut off as it passes it, and
// a stalled one is given up (limits shortened for the test).
TEST_F(UpdaterFixture, AnOverlongOrStalledDownloadIsGivenUp) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    // The body is the payload plus 8u << 20 = 8388608 extra bytes, far past the size the manifest
    // states.
    m_server.On(
        "GET", kPackagePath,
        ScriptedReply{200, m_payload + std::string(8u << 20, 'x'), "application/octet-stream"});
    EXPECT_EQ(Run(Args(EndedPid())), 3);
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=not-downloaded");
    EXPECT_TRUE(StartedAgain());

    // A held reply that ReleaseHeld lets go. With FH_VOUP_LOW_SPEED_SECONDS=1 the run must end
    // with exit 3 well within 20 s.
    m_server.On("GET", kPackagePath,
                ScriptedReply{200, m_payload, "application/octet-stream",
                              std::chrono::milliseconds(0), true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Args(EndedPid()), {"FH_VOUP_LOW_SPEED_SECONDS=1"}), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // Released only after the updater has exited; the check above shows the exit did not wait for
    // this.
    m_server.ReleaseHeld();
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=not-downloaded");
}

// A folder this user may not replace is left alone: nothing is fetched.
TEST_F(UpdaterFixture, ASystemInstallIsLeftToTheSystem) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    // Without owner write the program folder cannot be replaced by this user. Write is restored
    // right after the run, before any check can end the test.
    fs::permissions(AppFolder(), fs::perms::owner_write, fs::perm_options::remove);
    // Exit 7, and not even the manifest is requested.
    EXPECT_EQ(Run(Args(EndedPid())), 7);
    fs::permissions(AppFolder(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=system-install");
    EXPECT_TRUE(StartedAgain());
}

TEST_F(UpdaterFixture, WaitsForTheLiveProgramToEnd) {
    m_server.On("GET", kManifestPath, ScriptedReply{204, ""});
    // The program is a copy of sleep in the program folder.
    fs::copy_file("/bin/sleep", AppFile(), fs::copy_options::overwrite_existing);
    const pid_t program = Spawn({AppFile().string(), "60"}, {});
    ASSERT_GT(program, 0);
    std::error_code error;
    // /proc/<pid>/exe names the file the process actually runs; the real run below passes exactly
    // that path with the pid.
    const std::string running =
        fs::read_symlink("/proc/" + std::to_string(program) + "/exe", error).string();
    ASSERT_FALSE(error);

    // A pid that runs something else is refused at once.
    EXPECT_EQ(Run(Args(program, "/opt/fh/FHVideoCompressor")), 6);
    EXPECT_TRUE(m_server.Requests().empty());

    const pid_t updater = Spawn(Args(program, running), {"XDG_DATA_HOME=" + DataHome()});
    // While the program lives, no manifest request may arrive within 500 ms.
    EXPECT_FALSE(m_server.WaitForRequests(kManifestPath, 1, 500ms));
    ::kill(program, SIGTERM);
    // Once SIGTERM ends the program, the updater goes on, gets the 204 reply and exits 2.
    EXPECT_EQ(WaitExit(updater), 2);
    WaitExit(program);
    EXPECT_EQ(m_server.RequestsTo(kManifestPath).size(), 1u);
}

TEST_F(UpdaterFixture, ARefusedArgumentIsNamedWithWhy) {
    // Each case leaves out or spoils one argument. It must end with exit 6, and stderr, captured
    // in voup.log, must name the argument with its reason and show the usage line.
    const std::string ended = "/ppid=" + std::to_string(EndedPid());
    const std::string app = "/appfile=" + AppFile().string();
    const std::string base = "/urlbasemain=" + m_server.Base();
    const std::string version = "/verinfo=FHVideoCompressor 2.6.7 (267)";
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{}, "no arguments"},
        {{app, ended, base}, "/verinfo is missing"},
        {{"/appfile=relative/FHVideoCompressor", ended, base, version},
         "/appfile \"relative/FHVideoCompressor\" is not an absolute path"},
        {{app, "/ppid=12x", base, version}, "/ppid \"12x\" is not a process id"},
        {{app, ended, "/urlbasemain=http://api.example.org/", version},
         "/urlbasemain \"http://api.example.org/\" is not an https address"},
        {{app, ended, base, "/verinfo=FHVideoCompressor 2.6.7"},
         "/verinfo \"FHVideoCompressor 2.6.7\" holds no version code"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.said);
        std::vector<std::string> args = {m_updater};
        args.insert(args.end(), entry.args.begin(), entry.args.end());
        const std::string log = m_dir.File("voup.log");
        fhtest::ChildProcess updater(args,
                                     {.env = {"XDG_DATA_HOME=" + DataHome()}, .errorFile = log});
        EXPECT_EQ(updater.WaitExit(30s), 6);
        const std::string said = fhtest::ReadText(log);
        EXPECT_NE(said.find(entry.said), std::string::npos) << said;
        EXPECT_NE(said.find("usage: VoUp"), std::string::npos) << said;
    }
    // A refused argument ends before any request, any change, any result file or any start.
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_FALSE(fs::exists(DataFolder() / "update-result"));
    EXPECT_FALSE(StartedAgain());
}

// Without a key in service.json nothing can verify: said as such, and the
// service is not even asked.
TEST_F(UpdaterFixture, WithoutAnUpdateKeyTheCauseIsNamed) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    fs::remove(AppFolder() / "service.json");
    // update_key is present but empty. The snapshot is taken again because service.json was
    // rewritten.
    std::ofstream(AppFolder() / "service.json") << R"({"update_key":""})";
    m_before = Snapshot();
    // Exit 4 with no-update-key, and the manifest is not even requested.
    EXPECT_EQ(Run(Args(EndedPid())), 4);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=no-update-key");
    EXPECT_TRUE(StartedAgain());
}

TEST_F(UpdaterFixture, AMissingProgramFolderHasItsOwnOutcome) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    // The program path lies under a folder that does not exist: exit 11, its own outcome, and no
    // request.
    EXPECT_EQ(Run(Args(EndedPid(), (m_dir.path() / "gone/FHVideoCompressor").string())), 11);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(TakeOutcome(), "outcome=no-program-folder");
}

// A link planted where the result is written never carries it elsewhere.
TEST_F(UpdaterFixture, TheResultIsNotWrittenThroughALink) {
    m_server.On("GET", kManifestPath, ScriptedReply{204, ""});
    fs::create_directories(DataFolder());
    const fs::path victim = m_dir.path() / "victim";
    std::ofstream(victim) << "precious";
    // update-result.new is a link to the victim file. The victim must keep its text while the
    // outcome still arrives normally.
    fs::create_symlink(victim, DataFolder() / "update-result.new");
    EXPECT_EQ(Run(Args(EndedPid())), 2);
    EXPECT_EQ(fhtest::ReadText(victim.string()), "precious");
    EXPECT_EQ(TakeOutcome(), "outcome=nothing-newer");
    EXPECT_TRUE(StartedAgain());
}

// The second updater for an installation stops at once, changes nothing
// and starts nothing; the first goes on.
TEST_F(UpdaterFixture, OneUpdaterAtATime) {
    m_server.On("GET", kManifestPath, ScriptedReply{204, ""});
    fs::copy_file("/bin/sleep", AppFile(), fs::copy_options::overwrite_existing);
    const pid_t program = Spawn({AppFile().string(), "60"}, {});
    ASSERT_GT(program, 0);
    std::error_code error;
    const std::string running =
        fs::read_symlink("/proc/" + std::to_string(program) + "/exe", error).string();
    ASSERT_FALSE(error);
    const pid_t first = Spawn(Args(program, running), {"XDG_DATA_HOME=" + DataHome()});
    // The first holds its lock before it waits for the program.
    const std::string held = " WRITE " + std::to_string(first) + " ";
    // /proc/locks lists each held lock with its type and owner pid. This polls up to 250 × 20 ms,
    // 5 s, for a WRITE lock owned by the first updater, so that the second run finds the lock
    // taken.
    for (int i = 0; i < 250 && fhtest::ReadText("/proc/locks").find(held) == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(20ms);
    }
    // The second run exits 10, writes no result and requests nothing.
    EXPECT_EQ(Run(Args(EndedPid(), running)), 10);
    EXPECT_FALSE(fs::exists(DataFolder() / "update-result"));
    EXPECT_TRUE(m_server.Requests().empty());
    ::kill(program, SIGTERM);
    WaitExit(program);
    // After the program ends, the first updater goes on to exit 2 and leaves its outcome.
    EXPECT_EQ(WaitExit(first), 2);
    EXPECT_EQ(TakeOutcome(), "outcome=nothing-newer");
}

// A download that has not ended by its deadline (shortened for the test)
// is given up like a cancel: nothing kept, the old program back.
TEST_F(UpdaterFixture, ADownloadPastItsDeadlineEndsWithTheOldProgramBack) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath,
                ScriptedReply{200, m_payload, "application/octet-stream",
                              std::chrono::milliseconds(0), true});
    // The reply is held, so the 1500 ms deadline passes first: exit 13 with timed-out.
    EXPECT_EQ(Run(Args(EndedPid()), {"FH_VOUP_DEADLINE_MS=1500"}), 13);
    m_server.ReleaseHeld();
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=timed-out");
    EXPECT_TRUE(StartedAgain());
}

// Where there is a display the updater shows its window beside it and takes
// the window's cancel. The window here is a stand-in that notes what it is
// told and cancels once the download has begun.
TEST_F(UpdaterFixture, TheWindowShowsTheVersionAndItsCancelEndsTheDownload) {
    const fs::path told = m_dir.path() / "told";
    // The window program appends each line it reads to told, and answers cancel to a line whose
    // first word is version.
    std::ofstream(AppFolder() / "VoUpWindow")
        << "#!/bin/sh\nwhile read -r word rest; do\n  echo \"$word $rest\" >> '" << told.string()
        << "'\n  [ \"$word\" = version ] && echo cancel\ndone\n";
    fs::permissions(AppFolder() / "VoUpWindow", fs::perms::owner_all);
    m_before = Snapshot();
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath,
                ScriptedReply{200, m_payload, "application/octet-stream",
                              std::chrono::milliseconds(0), true});
    // QT_QPA_PLATFORM=offscreen selects Qt's offscreen platform. The cancel, sent while the held
    // download is pending, must end the run with exit 13 and cancelled.
    EXPECT_EQ(Run(Args(EndedPid()), {"QT_QPA_PLATFORM=offscreen"}), 13);
    m_server.ReleaseHeld();
    // The first 12 characters show the window was told "version 268 " before anything else.
    EXPECT_EQ(fhtest::ReadText(told.string()).substr(0, 12), "version 268 ");
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_EQ(Snapshot(), m_before);
    EXPECT_EQ(TakeOutcome(), "outcome=cancelled");
    EXPECT_TRUE(StartedAgain());
}

// The shipped updater reads no test switch: a deadline of 1 ms in its
// environment changes nothing.
TEST_F(UpdaterFixture, TheShippedUpdaterIgnoresTestSwitches) {
    // The copy in the program folder is replaced with the shipped build. A build that read
    // FH_VOUP_DEADLINE_MS=1 would end 13; this one reaches unpacking and ends 4.
    fs::copy_file(FH_VOUP_SHIPPED, m_updater, fs::copy_options::overwrite_existing);
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath, ScriptedReply{200, m_payload, "application/octet-stream"});
    // The payload is no archive: it gets as far as the unpacking.
    EXPECT_EQ(Run(Args(EndedPid()), {"FH_VOUP_DEADLINE_MS=1"}), 4);
    EXPECT_EQ(TakeOutcome(), "outcome=refused");
    EXPECT_TRUE(StartedAgain());
}

// What the updater reads and writes in the program folder and the user's data
// folder, each replaced by something hostile: it still ends in time with a
// plain outcome, starts the program again and changes nothing of the
// program folder or of what a link names.
class HostileUpdaterFiles : public UpdaterFixture,
                            public ::testing::WithParamInterface<fhtest::HostileKind> {};

TEST_P(HostileUpdaterFiles, TheUpdaterEndsInTimeAndStartsTheProgram) {
    // The payload is no archive: a run that reads everything ends refused.
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath, ScriptedReply{200, m_payload, "application/octet-stream"});
    // A folder is what the package folder should be, and rename() cannot
    // replace one.
    const bool folder = GetParam().kind == fhtest::Hostile::kFolder;
    // Exits and outcomes depend on whether the hostile kind is a folder.
    const struct {
        const char* name;
        fs::path path;
        int exit;
        const char* outcome;  // nullptr: none can be left
    } cases[] = {
        {"the program folder's service.json", AppFolder() / "service.json", 4,
         "outcome=no-update-key"},
        {"the result file", DataFolder() / "update-result", 4,
         folder ? nullptr : "outcome=refused"},
        {"the package folder", UpdateFolder(), folder ? 4 : 3,
         folder ? "outcome=refused" : "outcome=not-downloaded"},
        {"the package", UpdateFolder() / "fh-268.tar.gz", folder ? 3 : 4,
         folder ? "outcome=not-downloaded" : "outcome=refused"},
    };
    // service.json is saved so each case can rewrite it. The mode of /dev/zero is saved to show
    // that a link pointing there did not get its mode changed.
    const std::string service = fhtest::ReadText((AppFolder() / "service.json").string());
    const auto zeroMode = fs::status("/dev/zero").permissions();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::error_code error;
        // The data folder is cleared so each case starts with no result or package left from the
        // last.
        fs::remove_all(DataFolder(), error);
        fs::remove(entry.path, error);
        ASSERT_TRUE(fhtest::MakeHostile(entry.path, GetParam().kind));
        fhtest::ChildProcess updater(
            Args(EndedPid()),
            {.env = {"XDG_DATA_HOME=" + DataHome(), "FH_VOUP_START_WINDOW_MS=300", "DISPLAY"}});
        ASSERT_TRUE(updater.Started());
        EXPECT_EQ(updater.WaitExit(fhtest::Scaled(60s)), entry.exit);
        EXPECT_TRUE(StartedAgain());
        if (entry.outcome != nullptr) {
            EXPECT_EQ(TakeOutcome(), entry.outcome);
        }
        // Removes the hostile entry and restores service.json before lib/ and /dev/zero are
        // compared.
        fs::remove_all(entry.path, error);
        std::ofstream(AppFolder() / "service.json") << service;
        EXPECT_EQ(Snapshot(), m_before);
        EXPECT_EQ(fs::status("/dev/zero").permissions(), zeroMode);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileUpdaterFiles, ::testing::ValuesIn(fhtest::kHostileKinds),
                         [](const auto& p) { return std::string(p.param.name); });

// ~/.local/share/FHVideoCompressor/update -> ~/Videos: the package may go
// there, but the folder it names keeps its mode.
TEST_F(UpdaterFixture, APackageFolderThatIsALinkKeepsItsTargetsMode) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath, ScriptedReply{200, m_payload, "application/octet-stream"});
    const fs::path videos = m_dir.path() / "Videos";
    fs::create_directories(videos);
    // The 0755 mode of the link target must survive the run.
    fs::permissions(videos, static_cast<fs::perms>(0755));
    fs::create_directories(DataFolder());
    fs::create_symlink(videos, UpdateFolder());
    // Exit 4 with refused: the download through the link completes, and the payload then fails as
    // no archive.
    EXPECT_EQ(Run(Args(EndedPid())), 4);
    EXPECT_EQ(fs::status(videos).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(TakeOutcome(), "outcome=refused");
    EXPECT_TRUE(StartedAgain());
}

// There a file of the user's that has the package's name is neither
// replaced nor removed: nothing is downloaded.
TEST_F(UpdaterFixture, APackageFolderThatIsALinkLosesNoFileOfTheUsers) {
    m_server.On("GET", kManifestPath, ScriptedReply{200, ManifestFor(m_payload)});
    m_server.On("GET", kPackagePath, ScriptedReply{200, m_payload, "application/octet-stream"});
    const fs::path videos = m_dir.path() / "Videos";
    fs::create_directories(videos);
    // A file of the user's carries the package's name in the link target. It keeps its text, and
    // the run ends with exit 3 and not-downloaded.
    std::ofstream(videos / "fh-268.tar.gz") << "the user's";
    fs::create_directories(DataFolder());
    fs::create_symlink(videos, UpdateFolder());
    EXPECT_EQ(Run(Args(EndedPid())), 3);
    EXPECT_EQ(fhtest::ReadText((videos / "fh-268.tar.gz").string()), "the user's");
    EXPECT_EQ(TakeOutcome(), "outcome=not-downloaded");
    EXPECT_TRUE(StartedAgain());
    EXPECT_EQ(Snapshot(), m_before);
}

}  // namespace
