#include "online/service_test_server.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace fhtest {

namespace {

// Converts through unsigned char because std::tolower on a negative char is undefined. Header
// names are both stored and looked up in this form, so Header and HasHeader ignore case.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs openssl, found through PATH by posix_spawnp, with its output and errors sent to /dev/null.
// It returns true only on a normal exit with status 0; otherwise it sets error.
bool RunOpenssl(const std::vector<std::string>& args, std::string& error) {
    std::vector<char*> argv;
    // argv needs mutable char pointers, so the strings are copied into owned, which outlives the
    // spawn; the program name is put first as argv[0].
    std::vector<std::string> owned = args;
    owned.insert(owned.begin(), "openssl");
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp reports failure through its return value rather than errno; nonzero means no
    // child was started.
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start openssl";
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal also counts as a failure. The message names only the subcommand,
    // e.g. "openssl req failed", so args must not be empty.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "openssl " + args.front() + " failed";
        return false;
    }
    return true;
}

}  // namespace

// Returns a value stored under name, or an empty string when there is none, so a missing parameter
// and an empty one look alike.
std::string ServiceRequest::Param(const std::string& name) const {
    const auto found = params.find(name);
    return found != params.end() ? found->second : std::string();
}

std::string ServiceRequest::Header(const std::string& name) const {
    const auto found = headers.find(Lower(name));
    return found != headers.end() ? found->second : std::string();
}

bool ServiceRequest::HasHeader(const std::string& name) const {
    return headers.count(Lower(name)) != 0;
}

bool MakeTestCa(const std::string& folder, TestCa& out, std::string& error) {
    out.caFile = folder + "/ca.pem";
    out.certFile = folder + "/server.pem";
    out.keyFile = folder + "/server.key";
    const std::string caKey = folder + "/ca.key";
    const std::string csr = folder + "/server.csr";
    const std::string ext = folder + "/server.ext";
    // Written first because the third step reads it; it gives the certificate an IP subjectAltName
    // and marks it as not a CA.
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    return RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-nodes", "-keyout", caKey, "-out", out.caFile, "-days", "1", "-subj",
                       "/CN=Fernhollow Test CA"},
                      error) &&
           RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", out.keyFile, "-out", csr, "-subj", "/CN=127.0.0.1"},
                      error) &&
           RunOpenssl({"x509", "-req", "-in", csr, "-CA", out.caFile, "-CAkey", caKey,
                       "-CAcreateserial", "-out", out.certFile, "-days", "1", "-extfile", ext},
                      error);
}

// Shared between the test thread and httplib's handler threads. server, thread, port and tls are
// set once in the constructor, and every field from mutex onward is read and written under that
// mutex.
struct ServiceTestServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Keyed by method and path; the path holds no query string, which arrives in params instead.
    std::map<std::pair<std::string, std::string>, ReplyScript> scripts;
    std::vector<ServiceRequest> log;
    // released stays true once set, so later held replies answer at once; stopping is set only by
    // the destructor.
    bool released = false;
    bool stopping = false;

    void Handle(const httplib::Request& request, httplib::Response& response) {
        ServiceRequest record;
        record.method = request.method;
        record.path = request.path;
        record.target = request.target;
        record.body = request.body;
        for (const auto& [name, value] : request.params) {
            record.params.emplace(name, value);
        }
        for (const auto& [name, value] : request.headers) {
            record.headers.emplace(Lower(name), value);
        }
        ReplyScript script;
        {
            std::lock_guard lock(mutex);
            // The request is logged and waiters are notified before any script is chosen, so an
            // unscripted request is still recorded and counted.
            log.push_back(record);
            changed.notify_all();
            // HEAD is answered like GET (httplib leaves the body out).
            const std::string method = request.method == "HEAD" ? "GET" : request.method;
            const auto found = scripts.find({method, request.path});
            if (found != scripts.end()) {
                // The script is copied out so it runs without the mutex held, and can therefore
                // call back into members that lock it, such as On.
                script = found->second;
            }
        }
        if (!script) {
            response.status = 404;
            return;
        }
        const ScriptedReply reply = script(record);
        std::unique_lock lock(mutex);
        // hold is waited out first, then delay, and both waits also end when stopping is set.
        // Example: hold plus a 50 ms delay waits for ReleaseHeld, then up to 50 ms more.
        if (reply.hold) {
            changed.wait(lock, [this] { return released || stopping; });
        }
        if (reply.delay.count() > 0) {
            changed.wait_for(lock, reply.delay, [this] { return stopping; });
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    }
};

// An empty TestCa selects plain http, since only certFile decides between the two.
ServiceTestServer::ServiceTestServer() : ServiceTestServer(TestCa{}) {}

ServiceTestServer::ServiceTestServer(const TestCa& tls) : m_impl(std::make_unique<Impl>()) {
    if (!tls.certFile.empty()) {
        m_impl->server =
            std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
        m_impl->tls = true;
    } else {
        m_impl->server = std::make_unique<httplib::Server>();
    }
    // The raw Impl pointer stays valid in handlers and the listen thread because the destructor
    // joins the thread before m_impl is freed.
    const auto handler = [impl = m_impl.get()](const httplib::Request& request,
                                               httplib::Response& response) {
        impl->Handle(request, response);
    };
    // Only GET and POST are routed. HEAD arrives through httplib's GET handling and is mapped in
    // Handle; other methods never reach Handle and so are neither scripted nor logged.
    m_impl->server->Get(".*", handler);
    m_impl->server->Post(".*", handler);
    // Lets the system choose a free loopback port, which Base later reports.
    m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server->listen_after_bind(); });
    // httplib's stop only works once the accept loop runs.
    while (!m_impl->server->is_running()) {
        std::this_thread::yield();
    }
}

// stopping is set and broadcast before server->stop, so handler threads parked in a hold or delay
// return and stop and join can finish.
ServiceTestServer::~ServiceTestServer() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        m_impl->changed.notify_all();
    }
    m_impl->server->stop();
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

void ServiceTestServer::On(const std::string& method, const std::string& path, ReplyScript script) {
    std::lock_guard lock(m_impl->mutex);
    // Registering the same method and path again replaces the earlier script.
    m_impl->scripts[{method, path}] = std::move(script);
}

void ServiceTestServer::On(const std::string& method, const std::string& path,
                           ScriptedReply reply) {
    // The fixed reply is copied into the closure, so every matching request gets the same answer.
    On(method, path, [reply](const ServiceRequest&) { return reply; });
}

void ServiceTestServer::ReleaseHeld() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->released = true;
    m_impl->changed.notify_all();
}

std::string ServiceTestServer::Base() const {
    return std::string(m_impl->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_impl->port) + "/";
}

std::vector<ServiceRequest> ServiceTestServer::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

// Filters a snapshot taken by Requests, so requests that arrive during the loop are not included.
std::vector<ServiceRequest> ServiceTestServer::RequestsTo(const std::string& path) const {
    std::vector<ServiceRequest> found;
    for (const ServiceRequest& request : Requests()) {
        if (request.path == path) {
            found.push_back(request);
        }
    }
    return found;
}

bool ServiceTestServer::WaitForRequests(const std::string& path, size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // The whole log is recounted on each wake-up, and requests logged before the call also count,
    // so count is a running total rather than a number of new arrivals.
    return m_impl->changed.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(
                   m_impl->log.begin(), m_impl->log.end(),
                   [&](const ServiceRequest& request) { return request.path == path; })) >= count;
    });
}

// TMPDIR is used only when it is an absolute path; mkdtemp fills in the six X characters in place.
// If mkdtemp fails, m_path stays empty.
TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/fh-online-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so this destructor does not
    // throw.
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, error);
    }
}

int FileMode(const std::string& path) {
    struct stat info {};
    // Keeps only the permission bits, e.g. a 0644 file gives 420. Any stat failure gives -1, which
    // FileExists treats as absent.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

bool FileExists(const std::string& path) {
    return FileMode(path) >= 0;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Binary mode returns the bytes unchanged, and a missing file reads as an empty string, just
    // as an empty file does. The extra parentheses keep the first argument from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace fhtest
