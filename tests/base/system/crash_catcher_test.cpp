/*
 * Tests the crash catcher three ways: a separate driver program that crashes or hands over stored
 * reports, CDraveskDll loading a library that is missing, lacks the export or answers null, and
 * the report-folder rules of a loaded manager. RunDriver starts the driver with its standard
 * output on a pipe and returns the exit code. CaptureSink installs itself as the debug sink for
 * its lifetime, so the loader's messages can be checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "base/files/atomic_file.h"
#include "base/system/crash_catcher_loader.h"
#include "base/system/debug_sink.h"
#include "base/system/process_runner.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

using namespace ShareCode;
namespace fs = std::filesystem;

// Path of the driver program, from the FH_CRASH_DRIVER macro and converted from UTF-8.
const std::wstring kDriver = platform::Utf8ToWide(FH_CRASH_DRIVER);

class CaptureSink : public IDebugSink {
public:
    // Installs itself on construction and puts the previous sink back on destruction, so nested
    // sinks unwind in order.
    CaptureSink() : m_previous(SetDebugSink(this)) {}
    ~CaptureSink() override { SetDebugSink(m_previous); }
    void Write(std::wstring_view text) override {
        // Locked because Write and Text may be called from different threads.
        std::lock_guard lock(m_mutex);
        m_text += text;
    }
    std::wstring Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    IDebugSink* m_previous;
    std::mutex m_mutex;
    std::wstring m_text;
};

// Matches the end of the file name, so ".txt" does not match a "x.txt.sent" file.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Runs the driver and gives its exit code and standard output.
uint32_t RunDriver(const std::wstring& mode, const fs::path& folder, std::string* output) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    CProcessRunner runner;
    runner.SetStdOutput(writeEnd);
    EXPECT_EQ(runner.RunProcess(kDriver, {mode, platform::Utf8ToWide(folder.string())}, true),
              kRunStarted);
    // The parent closes its copy of the write end; otherwise the read loop would never see end of
    // file after the driver exits.
    platform::CloseHandle(writeEnd);
    std::string text;
    char buffer[256];
    size_t got = 0;
    // Reads until ReadFile fails or returns 0 bytes.
    while (platform::ReadFile(readEnd, buffer, sizeof buffer, &got) && got > 0) {
        text.append(buffer, got);
    }
    platform::CloseHandle(readEnd);
    uint32_t code = 99;
    EXPECT_TRUE(runner.Wait(true, &code));
    if (output != nullptr) {
        *output = text;
    }
    return code;
}

TEST(CrashCatcher, ARealSegmentationFaultLeavesAReportForTheNextStart) {
    fhtest::TempDir temp;
    const fs::path reports = temp.path() / "reports";
    // A process killed by a signal exits with 128 plus the signal number, here 11 for SIGSEGV.
    EXPECT_EQ(RunDriver(L"crash", reports, nullptr), 128u + 11u);  // still dies of SIGSEGV

    const auto written = FilesIn(reports, ".txt");
    ASSERT_EQ(written.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(written[0].c_str(), &info), 0);
    // The report must be readable and writable by its owner only: mode 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string report;
    ASSERT_TRUE(ReadWholeFile(written[0].string(), report));
    EXPECT_NE(report.find("signal=11 SIGSEGV"), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:"), std::string::npos);

    // The next start's observer gets it once.
    std::string output;
    EXPECT_EQ(RunDriver(L"deliver", reports, &output), 0u);
    EXPECT_EQ(output.rfind("report 11 ", 0), 0u) << output;
    EXPECT_NE(output.find("SIGSEGV"), std::string::npos);
    // The second deliver must print nothing, since the report is expected to be marked as sent
    // with a .txt.sent name.
    EXPECT_EQ(RunDriver(L"deliver", reports, &output), 0u);
    EXPECT_EQ(output, "");
    EXPECT_EQ(FilesIn(reports, ".txt.sent").size(), 1u);
}

TEST(CrashCatcher, AMissingLibraryIsReportedAndTheProgramGoesOn) {
    fhtest::TempDir temp;
    CaptureSink sink;
    CDraveskDll loader(temp.File("libdravesk.so"));
    EXPECT_EQ(loader.GetInterface(), nullptr);
    EXPECT_EQ(sink.Text().rfind(L"the crash catcher library could not be loaded", 0), 0u);
    EXPECT_TRUE(loader.Release());
}

TEST(CrashCatcher, ALibraryWithoutTheExportOrWithANullAnswer) {
    {
        CaptureSink sink;
        // libm.so.6 is a real library without the crash catcher's export.
        CDraveskDll loader("libm.so.6");
        EXPECT_EQ(loader.GetInterface(), nullptr);
        EXPECT_EQ(sink.Text().rfind(L"the crash catcher library has no entry point", 0), 0u);
    }
    {
        CaptureSink sink;
        CDraveskDll loader(FH_NULL_EXPORT_LIBRARY);
        EXPECT_EQ(loader.GetInterface(), nullptr);
        EXPECT_EQ(sink.Text(), L"the crash catcher library gave no interface\n");
        EXPECT_FALSE(loader.Load());  // loading again frees the first module first
    }
}

// An account without a home (HOME=/nonexistent) keeps no reports: the
// folder under its home is not made, and neither is the home.
TEST(CrashCatcher, TheReportFolderNeverMakesAHomeThatDoesNotExist) {
    CDraveskDll loader(FH_CRASH_LIBRARY);
    ASSERT_NE(loader.GetInterface(), nullptr);
    dravesk::IDumpCatchMgr* manager = loader.GetInterface()->GetDumpCatchMgr();
    ASSERT_NE(manager, nullptr);
    fhtest::TempDir temp;
    const fs::path missing = temp.path() / "nonexistent";
    const fhtest::ScopedEnv home{"HOME", missing.string()};
    // Both a folder below the missing home and the home itself are tried; each call reports
    // success yet must create nothing.
    for (const fs::path& folder : {missing / ".cache/dravesk", missing}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(manager->SetReportFolder(folder.c_str()));
        EXPECT_FALSE(fs::exists(missing));
    }
    // Elsewhere the folder is made as ever.
    EXPECT_TRUE(manager->SetReportFolder((temp.path() / "reports/dravesk").c_str()));
    EXPECT_TRUE(fs::is_directory(temp.path() / "reports/dravesk"));
}

TEST(CrashCatcher, TheStandInLoadsByItsExport) {
    CDraveskDll loader(FH_CRASH_LIBRARY);
    ASSERT_NE(loader.GetInterface(), nullptr);
    dravesk::IDumpCatchMgr* manager = loader.GetInterface()->GetDumpCatchMgr();
    ASSERT_NE(manager, nullptr);
    fhtest::TempDir temp;
    EXPECT_TRUE(manager->SetReportFolder(temp.path().c_str()));
    EXPECT_EQ(std::string(manager->GetReportFolder()), temp.path().string());
    // A 5000-character path is expected to be refused.
    EXPECT_FALSE(manager->SetReportFolder(std::string(5000, 'x').c_str()));
    EXPECT_TRUE(loader.Load());
}

}  // namespace
