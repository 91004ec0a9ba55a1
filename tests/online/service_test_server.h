#pragma once

// A loopback service for the online tests: cpp-httplib on 127.0.0.1 at a
// port the system picks, replies scripted per method and path, every request
// recorded. Optionally TLS with a certificate signed by a test CA made at
// test time.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fhtest {

struct ServiceRequest {
    std::string method;
    std::string path;
    std::string target;  // path and query as sent
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string> headers;  // names lower-case
    std::string body;

    std::string Param(const std::string& name) const;
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // Wait until ReleaseHeld (or the server stops) before answering.
    bool hold = false;
};

using ReplyScript = std::function<ScriptedReply(const ServiceRequest&)>;

// Files of a test CA and a server certificate for 127.0.0.1 it signed.
struct TestCa {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};
// Makes them with the openssl command in `folder`; false with the reason.
bool MakeTestCa(const std::string& folder, TestCa& out, std::string& error);

class ServiceTestServer {
public:
    ServiceTestServer();
    explicit ServiceTestServer(const TestCa& tls);
    ~ServiceTestServer();
    ServiceTestServer(const ServiceTestServer&) = delete;
    ServiceTestServer& operator=(const ServiceTestServer&) = delete;

    // Replies for one method and path; an unscripted path gets 404.
    void On(const std::string& method, const std::string& path, ReplyScript script);
    void On(const std::string& method, const std::string& path, ScriptedReply reply);
    void ReleaseHeld();

    // "http://127.0.0.1:<port>/" (https with TLS).
    std::string Base() const;
    std::vector<ServiceRequest> Requests() const;
    std::vector<ServiceRequest> RequestsTo(const std::string& path) const;
    // Waits until `count` requests reached the path; false after `timeout`.
    bool WaitForRequests(const std::string& path, size_t count,
                         std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A folder under the test temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// File mode bits (0777 mask); -1 when the file is missing.
int FileMode(const std::string& path);
bool FileExists(const std::string& path);
std::string ReadText(const std::string& path);

}  // namespace fhtest
