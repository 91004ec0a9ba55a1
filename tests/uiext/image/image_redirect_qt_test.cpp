// A download job of the image window against a loopback HTTPS server with
// a certificate made for the test: redirects are followed at most three
// times and only to https addresses; anything else leaves no picture.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "kit/qt/qt_backend.h"
#include "platform/utf.h"
#include "tests/base/net/http_test_server.h"
#include "tests/support/test_media.h"
#include "uiext/image/cload_file.h"

namespace {

using namespace kit;
using fhtest::HttpReply;
using fhtest::HttpRequest;
using fhtest::LoopbackHttpServer;

std::string RedPng() {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

HttpReply Redirect(int status, const std::string& location) {
    HttpReply reply;
    reply.status = status;
    reply.headers.push_back({"Location", location});
    return reply;
}

class UiextImageRedirects : public ::testing::Test {
protected:
    UiextImageRedirects() {
        std::string error;
        EXPECT_TRUE(fhtest::MakeSelfSignedCert(files.path().string(), "IP:127.0.0.1", tls, error))
            << error;
        std::ofstream(files.File("local.png"), std::ios::binary) << RedPng();
        plain = std::make_unique<LoopbackHttpServer>([](const HttpRequest&) {
            HttpReply reply;
            reply.body = RedPng();
            return reply;
        });
        secure = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request) { return Serve(request); }, tls);
    }

    // "/hop/<n>/<end>": n more redirects (of changing kinds) on this
    // server, then <end>: "png" the picture, "http" a redirect to the plain
    // server, "file" a redirect to a local picture.
    HttpReply Serve(const HttpRequest& request) {
        static const int kStatuses[] = {301, 302, 303, 307, 308};
        const std::string rest = request.target.substr(std::string("/hop/").size());
        const int hops = std::stoi(rest);
        const std::string end = rest.substr(rest.find('/') + 1);
        if (hops > 0) {
            return Redirect(kStatuses[hops % 5],
                            secure->Url("/hop/" + std::to_string(hops - 1) + "/" + end));
        }
        if (end == "http") return Redirect(302, plain->Url("/red.png"));
        if (end == "file") return Redirect(302, "file://" + files.File("local.png"));
        HttpReply reply;
        reply.body = RedPng();
        return reply;
    }

    // One try of a job on `url` trusting the test certificate; the picture
    // it stored, if any.
    SAutoRefPtr<IBitmap> Download(const std::string& url) {
        auto picture = std::make_shared<CASyncBitmap>(qt::QtBackend::Current()->RenderFactory());
        SLoadFileParams params;
        params.url = platform::Utf8ToWide(url);
        params.tries = 1;
        params.caFile = tls.certFile;
        CLoadFile job(params, picture);
        job.Run(std::this_thread::get_id());
        return picture->GetImage();
    }

    fhtest::TempDir files;
    fhtest::TlsFiles tls;
    std::unique_ptr<LoopbackHttpServer> plain;
    std::unique_ptr<LoopbackHttpServer> secure;
};

TEST_F(UiextImageRedirects, AtMostThreeRedirectsEachToHttps) {
    struct Case {
        const char* path;
        bool loaded;
    };
    const Case kCases[] = {
        {"/hop/0/png", true},    // no redirect
        {"/hop/1/png", true},    // one
        {"/hop/3/png", true},    // three, the most
        {"/hop/4/png", false},   // one redirect too many
        {"/hop/0/http", false},  // to plain http
        {"/hop/2/http", false},  // to plain http after two good ones
        {"/hop/0/file", false},  // to a local file
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        SAutoRefPtr<IBitmap> picture = Download(secure->Url(c.path));
        EXPECT_EQ(picture != nullptr, c.loaded);
        if (picture) {
            EXPECT_EQ(picture->Size(), CSize(20, 20));
        }
    }
    EXPECT_EQ(plain->RequestCount(), 0u) << "no plain http request was made";
    // The pictures of the three good chains were fetched; the fourth
    // redirect of the long one was not followed.
    int pictures = 0;
    for (const HttpRequest& request : secure->Requests()) {
        pictures += request.target == "/hop/0/png" ? 1 : 0;
    }
    EXPECT_EQ(pictures, 3);
}

}  // namespace
