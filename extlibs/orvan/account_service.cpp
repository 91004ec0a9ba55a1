/*
 * Keeps an account and product-configuration client. Initialize records the product identity,
 * loads the cached configuration and stored user from the data folder, and starts one worker
 * thread and an event logger. Getters copy fields under m_mutex. Configuration fetch, user sync,
 * login polling and log-out run on the worker, while usage events go through the logger's
 * callback. Every request is built under the lock, performed without it, and applied only after
 * rechecking that the user or nonce has not changed meanwhile. Results reach the program as
 * messages posted to the IMessageSink.
 */
#include "extlibs/orvan/account_service.h"

#include <json/json.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <cerrno>
#include <ctime>
#include <regex>
#include <utility>

#include "platform/safe_json.h"
#include "platform/utf.h"

namespace orvan {

namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;
using Clock = std::chrono::steady_clock;

// Appended to the data folder, so it starts with a slash. FetchConfig writes the last
// configuration received here, and Initialize reads it back.
constexpr char kConfigCache[] = "/service-config.json";
// BuildPageUrl adds the login nonce as sid only for these two page paths.
constexpr char kLoginPath[] = "Index/UserLogin/DoMergeLogin";
constexpr char kRegisterPath[] = "Index/UserLogin/DoRegister";

// A null wide pointer becomes an empty string, so interface arguments may be null.
std::string Narrow(const wchar_t* text) {
    return text != nullptr ? WideToUtf8(text) : std::string();
}

// Returns nullopt when parsing fails; callers still check that the root is an object before
// reading members.
std::optional<Json::Value> ParseJson(const std::string& text) {
    Json::Value root;
    if (!platform::ParseJsonSafely(text, root)) {
        return std::nullopt;
    }
    return root;
}

// Writes single-line output with non-ASCII kept as UTF-8; used for the cache file, event bodies
// and GetSystemInfo.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

// Missing or non-string members give an empty string, so numbers are never converted to text.
std::string StringMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return {};  // jsoncpp throws on a member lookup in an array or a scalar
    }
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

bool IsHttps(const std::string& url) {
    return url.rfind("https://", 0) == 0 && url.size() > 8;
}

// Blanks server-supplied addresses that are not https, so callers treat empty as absent.
std::string HttpsOnly(const std::string& url) {
    return IsHttps(url) ? url : std::string();
}

// Reads 16 random bytes, retrying after EINTR and short reads, and returns 32 lowercase hex
// characters. Any other failure returns empty, and SetTriggerCode then leaves polling off.
std::string NewNonce() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high nibble first: 0xa5 gives "a5".
    for (const unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// "267" -> "2.6.7".
std::string DottedVersion(const std::string& code) {
    // Every character becomes one component: "10" gives "1.0", and an empty code gives an empty
    // string.
    std::string out;
    for (const char c : code) {
        if (!out.empty()) {
            out += '.';
        }
        out += c;
    }
    return out;
}

// Returns the kernel's machine name, such as x86_64, or "unknown" if uname fails.
std::string Machine() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
}

// Takes the PRETTY_NAME value from either os-release file and strips one pair of matching single
// or double quotes, so PRETTY_NAME="Foo 2" gives Foo 2. No readable file or no such line gives
// "Linux".
std::string OsPrettyName() {
    std::string text;
    if (!ReadFileBytes("/etc/os-release", text) && !ReadFileBytes("/usr/lib/os-release", text)) {
        return "Linux";
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        // Past the last line, end + 1 exceeds size() and the loop ends.
        at = end + 1;
    }
    return "Linux";
}

// A page path must be relative and free of "..". It may use only letters, digits, _, /, . and -,
// plus one optional trailing ?. "Index/UserLogin/DoMergeLogin?" passes; "/x" and "a/../b" fail.
bool IsServicePath(const std::string& path) {
    static const std::regex kPath("[A-Za-z0-9_/.-]+\\??");
    return !path.empty() && path.front() != '/' && path.find("..") == std::string::npos &&
           std::regex_match(path, kPath);
}

// std::map yields keys in sorted order, so the config query reads mc, pid, sc1, sc2, ver. Both
// keys and values are escaped.
std::string QueryString(const std::map<std::string, std::string>& query) {
    std::string out;
    for (const auto& [key, value] : query) {
        out += out.empty() ? "" : "&";
        out += UrlEscape(key) + "=" + UrlEscape(value);
    }
    return out;
}

}  // namespace

// Missing or wrongly typed members keep their defaults: a flag is true only for a JSON true, and
// strings come only from JSON strings.
std::optional<ServerConfig> ParseServerConfig(const std::string& text) {
    const std::optional<Json::Value> root = ParseJson(text);
    if (!root || !root->isObject()) {
        return std::nullopt;
    }
    ServerConfig config;
    config.latestVersion = StringMember(*root, "latest_version");
    config.accountEnabled =
        (*root)["account_enabled"].isBool() && (*root)["account_enabled"].asBool();
    config.adEnabled = (*root)["ad_enabled"].isBool() && (*root)["ad_enabled"].asBool();
    config.logSwitch = StringMember(*root, "log_switch");
    config.webPageUrl = HttpsOnly(StringMember(*root, "web_page_url"));
    const Json::Value& values = (*root)["values"];
    if (values.isObject()) {
        // Only string entries are copied. Keys longer than three characters that end in url, such
        // as kfurl, pass through HttpsOnly.
        for (const std::string& key : values.getMemberNames()) {
            if (!values[key].isString()) {
                continue;
            }
            std::string value = values[key].asString();
            // Addresses the program opens must be https.
            if (key.size() > 3 && key.compare(key.size() - 3, 3, "url") == 0) {
                value = HttpsOnly(value);
            }
            config.values[key] = value;
        }
    }
    return config;
}

namespace {

// Writes the same keys ParseServerConfig reads, so the cached file goes through the same https
// filtering when Initialize loads it.
Json::Value ConfigToJson(const ServerConfig& config) {
    Json::Value root(Json::objectValue);
    root["latest_version"] = config.latestVersion;
    root["account_enabled"] = config.accountEnabled;
    root["ad_enabled"] = config.adEnabled;
    root["log_switch"] = config.logSwitch;
    root["web_page_url"] = config.webPageUrl;
    Json::Value values(Json::objectValue);
    for (const auto& [key, value] : config.values) {
        values[key] = value;
    }
    root["values"] = values;
    return root;
}

}  // namespace

AccountService::AccountService() = default;

// StopWorker joins only a joinable thread, so reaching Release here after an explicit Release does
// not join twice.
AccountService::~AccountService() {
    Release();
}

// Stops the logger first, using its flush time. Then queued tasks are discarded and the worker is
// joined.
void AccountService::Release() {
    Stop();
    StopWorker();
}

// PostToWindow copies this pointer and posts without holding the lock.
void AccountService::SetMainWindow(IMessageSink* sink) {
    std::lock_guard lock(m_mutex);
    m_sink = sink;
}

void AccountService::SetConfigPath(const wchar_t*) {
    // Our service keeps its own files in the data folder; the program's
    // settings file is not read.
}

// If IsAcceptableServiceUrl rejects the address, the second base stays empty and SendEvent drops
// every event. The int argument is ignored.
void AccountService::SetSecondBaseUrl(const wchar_t* url, int) {
    const std::string base = Narrow(url);
    std::lock_guard lock(m_mutex);
    m_secondBase = IsAcceptableServiceUrl(base) ? base : std::string();
}

// dataFolder and loggerCapacity only take effect when set before Initialize, which reads them
// once.
void AccountService::SetServiceOptions(const ServiceOptions& options) {
    std::lock_guard lock(m_mutex);
    m_options = options;
}

// OpenCustomerService does nothing while no opener is set.
void AccountService::SetUrlOpener(IUrlOpener* opener) {
    std::lock_guard lock(m_mutex);
    m_opener = opener;
}

// Runs once: a second call returns false and changes nothing. The int and trailing arguments are
// ignored.
bool AccountService::Initialize(const wchar_t* productId, const wchar_t* versionCode,
                                const wchar_t* serviceCode1, const wchar_t* serviceCode2,
                                const wchar_t* apiKey, const wchar_t* apiBase, int,
                                const wchar_t*) {
    std::unique_lock lock(m_mutex);
    if (m_initialized) {
        return false;
    }
    m_productId = Narrow(productId);
    m_versionCode = Narrow(versionCode);
    m_serviceCode1 = Narrow(serviceCode1);
    m_serviceCode2 = Narrow(serviceCode2);
    m_apiKey = Narrow(apiKey);
    const std::string base = Narrow(apiBase);
    // A rejected base leaves m_apiBase empty. Config fetch, user sync, polling and log-out then
    // all skip the network.
    m_apiBase = IsAcceptableServiceUrl(base) ? base : std::string();
    m_dataFolder = m_options.dataFolder.empty() ? DefaultDataFolder() : m_options.dataFolder;
    if (m_dataFolder.rfind('/', 0) != 0) {
        // Empty or relative: no folder of ours, and the file names below
        // would land in the root or the current folder.
        m_dataFolder.clear();
    }
    EnsureFolder(m_dataFolder);
    // Made from the product id and the final folder, which may be empty.
    m_machineCode = MakeMachineCode(m_productId, m_dataFolder);

    std::string cached;
    // The cache lets an offline start use the last values; an unreadable or invalid file leaves
    // the defaults.
    if (!m_dataFolder.empty() && ReadFileBytes(m_dataFolder + kConfigCache, cached)) {
        if (std::optional<ServerConfig> config = ParseServerConfig(cached)) {
            m_config = std::move(*config);
        }
    }
    m_user = LoadUser(m_dataFolder);
    // A token issued by another service (FH_SERVICE_BASE points elsewhere),
    // or of unknown origin, is never sent here: the user signs in again.
    if (m_user && (m_user->base.empty() || m_user->base != m_apiBase)) {
        m_user.reset();
        DeleteUser(m_dataFolder);
    }
    // Resetting m_stopping and m_abort lets the worker run even if Release was called before
    // Initialize.
    m_initialized = true;
    m_stopping = false;
    m_abort = false;
    // The worker starts while the mutex is still held, so it blocks until Initialize returns. The
    // logger's callback sends through SendEvent with the logger's own abort flag.
    m_worker = std::thread([this] { RunWorker(); });
    m_logger = std::make_unique<EventLogger>(
        [this](const LogEvent& event, const std::atomic<bool>& abort) { SendEvent(event, abort); },
        m_options.loggerCapacity);
    return true;
}

// Empty before Initialize or when no absolute folder was found.
std::string AccountService::DataFolder() const {
    std::lock_guard lock(m_mutex);
    return m_dataFolder;
}

// ---- worker ---------------------------------------------------------------

void AccountService::Queue(Task task) {
    // Drops the task when no worker runs (before Initialize) or once stopping has begun, so a
    // queued callback may never run.
    std::lock_guard lock(m_mutex);
    if (!m_worker.joinable() || m_stopping) {
        return;
    }
    m_tasks.push_back(std::move(task));
    m_changed.notify_all();
}

// Queued tasks come first, and login polling runs only when the queue is empty. Each task and poll
// runs with the mutex released, so getters are not blocked during HTTP calls.
void AccountService::RunWorker() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (m_polling) {
            const auto now = Clock::now();
            // Past the deadline, polling ends silently. The nonce is kept, so a later BuildPageUrl
            // reuses it.
            if (now >= m_pollDeadline) {
                m_polling = false;
                continue;
            }
            if (now >= m_pollNext) {
                // The next time is set before the poll starts, so polls keep a fixed rhythm. With
                // a 2000 ms interval, a poll at t=0 that takes 500 ms runs again at t=2000.
                m_pollNext = now + std::chrono::milliseconds(m_options.pollIntervalMs);
                lock.unlock();
                PollLogin();
                lock.lock();
                continue;
            }
            // Sleeps until the next poll or the deadline, whichever is sooner. Queue or
            // SetTriggerCode can wake it early.
            m_changed.wait_until(lock, std::min(m_pollNext, m_pollDeadline));
            continue;
        }
        m_changed.wait(lock);
    }
}

// m_abort is the flag every MakeCall request points at. Clearing the queue means pending sync or
// log-out tasks never run.
void AccountService::StopWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_abort = true;
        m_tasks.clear();
        m_changed.notify_all();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

// The sink is used outside the lock, so a sink that calls back into this service does not block on
// m_mutex.
void AccountService::PostToWindow(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    IMessageSink* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (sink != nullptr) {
        sink->Post(message, wparam, lparam);
    }
}

// Callers hold m_mutex while this reads identity and options. The URL is base plus path with no
// separator added. With product "app" and code "267", the agent header reads "app/2.6.7 (Linux)".
HttpCall AccountService::MakeCall(const std::string& base, const std::string& path,
                                  const std::map<std::string, std::string>& query) const {
    HttpCall call;
    call.url = base + path;
    if (!query.empty()) {
        call.url += "?" + QueryString(query);
    }
    call.headers = {"Accept: application/json",
                    "User-Agent: " + m_productId + "/" + DottedVersion(m_versionCode) + " (Linux)",
                    "X-Client-Key: " + m_apiKey};
    call.caFile = m_options.caFile;
    call.connectTimeoutMs = m_options.connectTimeoutMs;
    call.totalTimeoutMs = m_options.totalTimeoutMs;
    call.abort = &m_abort;
    return call;
}

// ---- configuration --------------------------------------------------------

uintptr_t AccountService::BeginSession(int) {
    // Session numbers start at 1; the returned number is the token ConfirmStart waits on. The int
    // argument is ignored.
    uintptr_t session = 0;
    {
        std::lock_guard lock(m_mutex);
        session = ++m_lastSession;
    }
    Queue([this, session] { FetchConfig(session); });
    return session;
}

// Every outcome, including failure, marks the session done so that ConfirmStart stops waiting.
void AccountService::FetchConfig(uintptr_t session) {
    HttpCall call;
    {
        std::lock_guard lock(m_mutex);
        if (!m_apiBase.empty()) {
            call = MakeCall(m_apiBase, "api/v1/client/config",
                            {{"pid", m_productId},
                             {"ver", m_versionCode},
                             {"sc1", m_serviceCode1},
                             {"sc2", m_serviceCode2},
                             {"mc", m_machineCode}});
        }
    }
    std::optional<ServerConfig> config;
    std::string failure;
    // A failure becomes a short message for GetConfigFailure: no base, the transport error text or
    // a fallback, a non-2xx status, or an unparsable reply.
    if (call.url.empty()) {
        failure = "no service address is set";
    } else {
        const HttpResult reply = PerformHttp(call);
        if (!reply.transportOk) {
            failure = reply.error.empty() ? "no connection to the service" : reply.error;
        } else if (reply.status < 200 || reply.status >= 300) {
            failure = "the service answered with status " + std::to_string(reply.status);
        } else if (!(config = ParseServerConfig(reply.body))) {
            failure = "the service's reply was not understood";
        }
    }
    std::lock_guard lock(m_mutex);
    if (config) {
        m_config = std::move(*config);
        if (!m_dataFolder.empty()) {
            // The cache is rewritten only after a successful parse, so a bad reply never replaces
            // the last good file.
            WriteFileAtomic(m_dataFolder + kConfigCache, Compact(ConfigToJson(m_config)));
        }
    }
    // A later failure does not undo an answer this run already had.
    if (config || !m_configFailure.empty()) {
        // On success, failure is empty and this clears the text; a failure before any success
        // replaces the earlier message.
        m_configFailure = failure;
    }
    m_sessionsDone.insert(session);
    m_changed.notify_all();
}

// Waits up to confirmStartMs for that session's FetchConfig, or until stopping; an unknown token
// waits the full time.
bool AccountService::ConfirmStart(uintptr_t token) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_options.confirmStartMs),
                       [&] { return m_sessionsDone.count(token) != 0 || m_stopping; });
    // Offline the cached (or empty) values stand: the program runs on.
    return true;
}

std::wstring AccountService::GetConfigFailure() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_configFailure);
}

std::wstring AccountService::GetLatestVersionCode() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_config.latestVersion);
}

bool AccountService::IsAccountEnabled() {
    std::lock_guard lock(m_mutex);
    return m_config.accountEnabled;
}

std::wstring AccountService::GetWebPageUrl() {
    std::lock_guard lock(m_mutex);
    // The server's https address wins, and SetWebPageUrl's value is the fallback.
    return Utf8ToWide(m_config.webPageUrl.empty() ? m_defaultWebPage : m_config.webPageUrl);
}

void AccountService::SetWebPageUrl(const wchar_t* url) {
    const std::string page = Narrow(url);
    std::lock_guard lock(m_mutex);
    m_defaultWebPage = page;
}

bool AccountService::IsAdEnabled() {
    std::lock_guard lock(m_mutex);
    return m_config.adEnabled;
}

std::wstring AccountService::GetLogSwitch() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_config.logSwitch);
}

// Keys match exactly. An unknown key gives empty, and so does a url entry blanked for not being
// https.
std::wstring AccountService::GetServerValue(const wchar_t* key) {
    const std::string name = Narrow(key);
    std::lock_guard lock(m_mutex);
    const auto found = m_config.values.find(name);
    return found != m_config.values.end() ? Utf8ToWide(found->second) : std::wstring();
}

// ---- local values ---------------------------------------------------------

std::wstring AccountService::GetVersionCode() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_versionCode);
}

// Product "app" with code "267" on x86_64 gives "app 2.6.7 (267) linux-x86_64".
std::wstring AccountService::GetVersionInfo() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_productId + " " + DottedVersion(m_versionCode) + " (" + m_versionCode +
                      ") linux-" + Machine());
}

std::wstring AccountService::GetMachineCode() {
    std::lock_guard lock(m_mutex);
    return Utf8ToWide(m_machineCode);
}

// ---- pages ----------------------------------------------------------------

std::wstring AccountService::BuildPageUrl(const wchar_t* json, const wchar_t* path,
                                          const wchar_t* base) {
    // Returns empty unless the path passes IsServicePath, the base is acceptable and ends in a
    // slash, and json is an object.
    const std::string pagePath = Narrow(path);
    const std::string pageBase = Narrow(base);
    if (!IsServicePath(pagePath) || !IsAcceptableServiceUrl(pageBase) || pageBase.back() != '/') {
        return {};
    }
    const std::optional<Json::Value> root = ParseJson(Narrow(json));
    if (!root || !root->isObject()) {
        return {};
    }
    std::string query;
    const auto add = [&query](const std::string& key, const std::string& value) {
        query += query.empty() ? "" : "&";
        query += UrlEscape(key) + "=" + UrlEscape(value);
    };
    // String, number and bool members become pairs through asString, so 5 gives "5" and true gives
    // "true"; arrays, objects and nulls are skipped.
    for (const std::string& key : root->getMemberNames()) {
        const Json::Value& value = (*root)[key];
        if (value.isString() || value.isNumeric() || value.isBool()) {
            add(key, value.asString());
        }
    }
    // A trailing ? is dropped and one is added before the query, so a path with or without ? gives
    // the same address.
    const std::string bare =
        pagePath.back() == '?' ? pagePath.substr(0, pagePath.size() - 1) : pagePath;
    std::lock_guard lock(m_mutex);
    add("pid", m_productId);
    add("ver", m_versionCode);
    if (bare == kLoginPath || bare == kRegisterPath) {
        // An existing nonce, such as the one SetTriggerCode made for polling, is reused so the
        // page and the poll share it.
        if (m_nonce.empty()) {
            m_nonce = NewNonce();
        }
        add("sid", m_nonce);
    }
    return Utf8ToWide(pageBase + bare + "?" + query);
}

// The server's kfurl entry wins over the supportPage option. The display name, flag and base
// arguments are ignored.
void AccountService::OpenCustomerService(const wchar_t*, const wchar_t* sourceTag, int,
                                         const wchar_t*) {
    std::string page;
    IUrlOpener* opener = nullptr;
    std::string productId;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_config.values.find("kfurl");
        page = found != m_config.values.end() && !found->second.empty() ? found->second
                                                                        : m_options.supportPage;
        opener = m_opener;
        productId = m_productId;
    }
    if (opener == nullptr || !IsAcceptableServiceUrl(page)) {
        return;
    }
    page += page.find('?') == std::string::npos ? "?" : "&";
    page += "src=" + UrlEscape(Narrow(sourceTag)) + "&pid=" + UrlEscape(productId);
    opener->OpenUrl(page);
}

// The OS name and machine are read without the lock; only the version needs it.
std::wstring AccountService::GetSystemInfo() {
    Json::Value root(Json::objectValue);
    root["os"] = OsPrettyName();
    root["arch"] = Machine();
    root["lang"] = "en";
    {
        std::lock_guard lock(m_mutex);
        root["ver"] = DottedVersion(m_versionCode);
    }
    return Utf8ToWide(Compact(root));
}

// ---- user -----------------------------------------------------------------

std::wstring AccountService::GetUserId() {
    std::lock_guard lock(m_mutex);
    return m_user ? Utf8ToWide(m_user->uid) : std::wstring();
}

std::wstring AccountService::GetDisplayName() {
    std::lock_guard lock(m_mutex);
    return m_user ? Utf8ToWide(m_user->name) : std::wstring();
}

std::wstring AccountService::GetAvatarUrl() {
    std::lock_guard lock(m_mutex);
    // Only an https avatar is returned; any other stored value gives empty.
    return m_user ? Utf8ToWide(HttpsOnly(m_user->avatar)) : std::wstring();
}

bool AccountService::IsLoggedIn() {
    std::lock_guard lock(m_mutex);
    // A stored user with an empty uid does not count as logged in; PollLogin can store one when
    // the reply's user lacks a uid.
    return m_user.has_value() && !m_user->uid.empty();
}

bool AccountService::IsDeviceLimitReached() {
    std::lock_guard lock(m_mutex);
    return m_deviceLimit;
}

// Every code is kept for SyncAtStartup. Code "0" with a service address also clears the
// device-limit flag and starts polling: the first poll runs at once and polling ends after
// pollLimitMs.
void AccountService::SetTriggerCode(const wchar_t* code) {
    const std::string trigger = Narrow(code);
    std::lock_guard lock(m_mutex);
    m_trigger = trigger;
    if (trigger == "0" && !m_apiBase.empty()) {
        // A login dialog opens: a fresh nonce ties its page to our polling.
        m_nonce = NewNonce();
        m_deviceLimit = false;
        // A failed nonce leaves polling off.
        m_polling = !m_nonce.empty();
        m_pollNext = Clock::now();
        m_pollDeadline = m_pollNext + std::chrono::milliseconds(m_options.pollLimitMs);
        m_changed.notify_all();
    }
}

// Without a remembered code, the sync reports "1"; SyncAfterNotice always reports "2".
void AccountService::SyncAtStartup(bool) {
    std::string trigger;
    {
        std::lock_guard lock(m_mutex);
        trigger = m_trigger.empty() ? "1" : m_trigger;
    }
    Queue([this, trigger] { SyncUser(trigger); });
}

void AccountService::SyncAfterNotice(bool) {
    Queue([this] { SyncUser("2"); });
}

// Also removes the user file, so the next start does not reload the refused token.
void AccountService::DropUser() {
    std::lock_guard lock(m_mutex);
    m_user.reset();
    DeleteUser(m_dataFolder);
}

// Does nothing without a stored user or a service address. The token is copied so the reply can be
// matched to the same user after the unlocked request.
void AccountService::SyncUser(const std::string& trigger) {
    HttpCall call;
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        if (!m_user || m_apiBase.empty()) {
            return;
        }
        token = m_user->token;
        call =
            MakeCall(m_apiBase, "api/v1/user/info", {{"trigger", trigger}, {"mc", m_machineCode}});
        call.headers.push_back("Authorization: Bearer " + token);
    }
    const HttpResult reply = PerformHttp(call);
    if (!reply.transportOk) {
        // A network blip keeps the cached user: it must not log anybody out.
        return;
    }
    if (reply.status == 401) {
        DropUser();
        PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountTokenExpired);
        return;
    }
    const std::optional<Json::Value> root = ParseJson(reply.body);
    const bool object = root && root->isObject();
    // The device-limit error is checked before the status range, so a non-2xx reply carrying it
    // reports the limit rather than a server error.
    if (object && (*root)["error"].isInt() && (*root)["error"].asInt() == kAccountDeviceLimit) {
        {
            std::lock_guard lock(m_mutex);
            m_deviceLimit = true;
        }
        PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountDeviceLimit);
        return;
    }
    if (reply.status < 200 || reply.status >= 300) {
        PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountServerError);
        return;
    }
    // A 2xx reply must be an object with a string uid; otherwise the user is kept and
    // kAccountBadReply is posted.
    if (!object || !(*root)["uid"].isString()) {
        PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountBadReply);
        return;
    }
    const bool limit = (*root)["device_limit"].isBool() && (*root)["device_limit"].asBool();
    {
        std::lock_guard lock(m_mutex);
        if (!m_user || m_user->token != token) {
            return;  // logged out or replaced meanwhile
        }
        m_user->uid = StringMember(*root, "uid");
        m_user->name = StringMember(*root, "name");
        m_user->avatar = HttpsOnly(StringMember(*root, "avatar"));
        m_deviceLimit = limit;
        SaveUser(m_dataFolder, *m_user);
    }
    // lparam 0 means the sync succeeded with no device limit.
    PostToWindow(WM_USER_STATE_CHANGED, 0, limit ? kAccountDeviceLimit : 0);
    if (StringMember(*root, "action") == "customer_service") {
        PostToWindow(WM_OPEN_CUSTOMER_SERVICE, 0, 0);
    }
}

// Transport errors, non-2xx statuses and unparsable replies simply wait for the next interval.
void AccountService::PollLogin() {
    HttpCall call;
    std::string nonce;
    {
        std::lock_guard lock(m_mutex);
        if (!m_polling || m_nonce.empty()) {
            return;
        }
        nonce = m_nonce;
        call = MakeCall(m_apiBase, "api/v1/login/poll", {{"sid", nonce}, {"mc", m_machineCode}});
    }
    const HttpResult reply = PerformHttp(call);
    if (!reply.transportOk || reply.status < 200 || reply.status >= 300) {
        return;  // tried again at the next interval
    }
    const std::optional<Json::Value> root = ParseJson(reply.body);
    if (!root || !root->isObject()) {
        return;
    }
    const std::string status = StringMember(*root, "status");
    const bool customerService = StringMember(*root, "action") == "customer_service";
    bool done = false;
    bool limit = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_polling || m_nonce != nonce) {
            return;  // logged out or a new login meanwhile
        }
        // done needs a non-empty token and a user object; without them, polling goes on until the
        // deadline. The stored user records the current api base, so Initialize keeps it on the
        // next start.
        if (status == "done") {
            const Json::Value& user = (*root)["user"];
            StoredUser stored;
            stored.token = StringMember(*root, "token");
            if (!stored.token.empty() && user.isObject()) {
                stored.uid = StringMember(user, "uid");
                stored.name = StringMember(user, "name");
                stored.avatar = HttpsOnly(StringMember(user, "avatar"));
                stored.base = m_apiBase;
                m_user = stored;
                m_deviceLimit = false;
                SaveUser(m_dataFolder, stored);
                done = true;
            }
        } else if (status == "device_limit") {
            m_deviceLimit = true;
            limit = true;
        }
        // Only a login or a device limit ends polling and drops the nonce; any other status keeps
        // polling.
        if (done || limit) {
            m_polling = false;
            m_nonce.clear();
        }
    }
    if (done) {
        // wparam 1 marks a fresh login, unlike the 0 that SyncUser posts.
        PostToWindow(WM_USER_STATE_CHANGED, 1, 0);
    } else if (limit) {
        PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountDeviceLimit);
    }
    if (customerService) {
        PostToWindow(WM_OPEN_CUSTOMER_SERVICE, 0, 0);
    }
}

// Local state is cleared at once under the lock. The server is told later on the worker, and only
// when a token existed.
void AccountService::Logout() {
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        if (m_user) {
            token = m_user->token;
        }
        m_user.reset();
        DeleteUser(m_dataFolder);
        m_polling = false;
        m_nonce.clear();
        m_deviceLimit = false;
    }
    if (token.empty()) {
        return;
    }
    Queue([this, token] {
        HttpCall call;
        {
            std::lock_guard lock(m_mutex);
            // The base is read again when the task runs; the token was captured earlier because
            // m_user is already gone.
            if (m_apiBase.empty()) {
                return;
            }
            call = MakeCall(m_apiBase, "api/v1/user/logout", {});
        }
        call.method = "POST";
        call.headers.push_back("Authorization: Bearer " + token);
        PerformHttp(call);  // best effort: the local log-out already happened
    });
}

// ---- logger ---------------------------------------------------------------

void AccountService::Start() {
    // Before Initialize there is no logger, and this does nothing.
    std::lock_guard lock(m_mutex);
    if (m_logger) {
        m_logger->Start();
    }
}

void AccountService::Stop() {
    // The logger is called after the lock is released, because its send callback runs SendEvent,
    // which locks m_mutex.
    EventLogger* logger = nullptr;
    std::chrono::milliseconds flush{0};
    {
        std::lock_guard lock(m_mutex);
        logger = m_logger.get();
        flush = std::chrono::milliseconds(m_options.loggerFlushMs);
    }
    if (logger != nullptr) {
        logger->Stop(flush);
    }
}

void AccountService::Send(const wchar_t* typeCode, const wchar_t* json) {
    EventLogger* logger = nullptr;
    {
        std::lock_guard lock(m_mutex);
        logger = m_logger.get();
    }
    if (logger != nullptr) {
        logger->Enqueue(LogEvent{Narrow(typeCode), Narrow(json)});
    }
}

// Accepted for the interface and ignored, as are SetStartupText1 and SetOption.
void AccountService::SetStartupText2(const wchar_t*) {}

void AccountService::SetStartupText1(const wchar_t*) {}

void AccountService::SetOption(int) {}

// Runs from the logger's callback with the logger's abort flag, not m_abort. Events whose JSON is
// not an object are dropped, as is every event while no second base is set.
void AccountService::SendEvent(const LogEvent& event, const std::atomic<bool>& abort) {
    const std::optional<Json::Value> data = ParseJson(event.json);
    if (!data || !data->isObject()) {
        return;
    }
    HttpCall call;
    Json::Value body(Json::objectValue);
    {
        std::lock_guard lock(m_mutex);
        if (m_secondBase.empty()) {
            return;
        }
        call = MakeCall(m_secondBase, "api/v1/log/event", {});
        body["pid"] = m_productId;
        body["ver"] = m_versionCode;
        body["mc"] = m_machineCode;
        // uid is empty when no user is stored; ts counts seconds since the epoch.
        body["uid"] = m_user ? m_user->uid : std::string();
    }
    body["type"] = event.type;
    body["ts"] = static_cast<Json::Int64>(std::time(nullptr));
    body["data"] = *data;
    call.method = "POST";
    call.headers.push_back("Content-Type: application/json");
    call.body = Compact(body);
    call.abort = &abort;
    const HttpResult reply = PerformHttp(call);
    // A 401 from the event service also drops a stored user and posts kAccountTokenExpired, as
    // SyncUser does.
    if (reply.transportOk && reply.status == 401) {
        bool hadUser = false;
        {
            std::lock_guard lock(m_mutex);
            hadUser = m_user.has_value();
        }
        if (hadUser) {
            DropUser();
            PostToWindow(WM_USER_STATE_CHANGED, 0, kAccountTokenExpired);
        }
    }
}

}  // namespace orvan
