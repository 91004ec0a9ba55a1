/*
 * Tests HwEncoderCheck, which runs a helper program on the settings file and maps how it ends to a
 * status. A fake helper, a shell script in a folder with blanks and non-ASCII characters, records
 * its arguments and then ends as each case tells it. The cases cover exit codes, a crash, a hang
 * past the wait limit, a missing or non-executable helper, and the skip when the settings already
 * hold HwEncoderFlag. The last tests run the helper at FH_TULMARIN_PATH to check that it writes
 * the flag, keeps the other keys and follows its exit codes.
 */
#include "app/startup/hw_encoder_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/files/file_ini.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Utf8ToWide;

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool NoChildLeft() {
    int status = 0;
    // waitpid on -1 fails with ECHILD only when the process has no children at all, running or
    // unreaped, so true shows that the check reaped its helper.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// A fake checker in a folder with blanks and non-ASCII characters. It records
// its argument count and arguments (one per line) and then runs `tail`.
class HwEncoderCheckTest : public ::testing::Test {
protected:
    HwEncoderCheckTest() : folder(dir.path() / "Program Files ✓") {
        std::filesystem::create_directory(folder);
        config = (folder / "my settings 设置.ini").string();
        record = (folder / "record.txt").string();
        checker = (folder / "Tulmarin").string();
    }

    // The script overwrites the record with "$#" and then one argument per line before running
    // tail. The record path is single-quoted into the script, so that path must not contain a
    // single quote.
    void MakeChecker(const std::string& tail) {
        WriteText(checker,
                  "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                      record + "'\n" + tail + "\n");
        ::chmod(checker.c_str(), 0755);
    }

    // A settings file; `flag` null leaves the key out.
    void MakeConfig(const wchar_t* flag) {
        // The file comes into being through these setter calls; tests that expect a settings file
        // rely on MakeConfig alone.
        ShareCode::CFileIni ini;
        ini.SetFile(Utf8ToWide(config));
        ini.SetSection(L"COMMONSET");
        ini.SetInt(L"missionnum", 2);
        if (flag != nullptr) {
            ini.SetSection(L"APP");
            ini.SetString(L"HwEncoderFlag", flag);
        }
    }

    bool CheckerRan() const { return std::filesystem::exists(record); }

    int Check(bool skip) {
        HwEncoderCheck check;
        check.SetCheckerPath(Utf8ToWide(checker));
        // The 400 ms limit keeps the hang test short. Every outcome must also agree with GetStatus
        // and come with a non-empty status text.
        check.SetWaitLimit(std::chrono::milliseconds(400));
        const int status = check.Check(Utf8ToWide(config), skip);
        EXPECT_EQ(check.GetStatus(), status);
        EXPECT_FALSE(check.GetStatusText().empty());
        return status;
    }

    fhtest::TempDir dir;
    std::filesystem::path folder;
    std::string config;
    std::string record;
    std::string checker;
};

TEST_F(HwEncoderCheckTest, HelperEndsMapToStatuses) {
    struct Case {
        const char* tail;
        int status;
    };
    // Exit codes 0, 1 and 2 each have a status and a signal means a crash; any other code, 139
    // included, is unknown. Setting ulimit -c to 0 keeps the crash from writing a core file.
    const Case cases[] = {
        {"exit 0", HwEncoderCheck::kWritten},
        {"exit 1", HwEncoderCheck::kWrongArguments},
        {"exit 2", HwEncoderCheck::kNotWritten},
        {"ulimit -c 0; kill -SEGV $$", HwEncoderCheck::kCrashed},
        {"exit 7", HwEncoderCheck::kUnknownError},
        {"exit 139", HwEncoderCheck::kUnknownError},  // a code, not a signal
    };
    MakeConfig(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // Removing the record first makes CheckerRan report this run only.
        std::filesystem::remove(record);
        MakeChecker(c.tail);
        EXPECT_EQ(Check(true), c.status);
        EXPECT_TRUE(CheckerRan());
    }
}

TEST_F(HwEncoderCheckTest, HelperGetsTheSettingsPathAsItsOnlyArgument) {
    MakeConfig(nullptr);
    MakeChecker("exit 0");
    ASSERT_EQ(Check(true), HwEncoderCheck::kWritten);
    // The leading "1" is the argument count, so the helper receives exactly one argument: the
    // config path, blanks and all.
    EXPECT_EQ(ReadText(record), "1\n" + config + "\n");
}

TEST_F(HwEncoderCheckTest, PresentKeySkipsTheHelper) {
    struct Case {
        const wchar_t* flag;
        bool skip;
        int status;
        bool runs;
    };
    // With skip, a flag of "0" or "1" is taken as known and the helper is not run; -1, an empty
    // value or no key all run it. Without skip, it runs regardless of the flag.
    const Case cases[] = {
        {L"0", true, HwEncoderCheck::kAlreadyKnown, false},
        {L"1", true, HwEncoderCheck::kAlreadyKnown, false},
        {L"-1", true, HwEncoderCheck::kWritten, true},  // -1 counts as absent
        {L"", true, HwEncoderCheck::kWritten, true},    // so does an empty value
        {nullptr, true, HwEncoderCheck::kWritten, true},
        {L"0", false, HwEncoderCheck::kWritten, true},  // without skip it always runs
    };
    MakeChecker("exit 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.flag ? c.flag : L"(none)") << " skip " << c.skip);
        // The config is rebuilt for each case so that no flag from an earlier case lingers.
        std::filesystem::remove(config);
        std::filesystem::remove(record);
        MakeConfig(c.flag);
        EXPECT_EQ(Check(c.skip), c.status);
        EXPECT_EQ(CheckerRan(), c.runs);
    }
}

TEST_F(HwEncoderCheckTest, MissingSettingsFileNeverStartsTheHelper) {
    MakeChecker("exit 0");
    EXPECT_EQ(Check(true), HwEncoderCheck::kNoConfig);
    EXPECT_EQ(Check(false), HwEncoderCheck::kNoConfig);
    // A folder at the config path counts the same as no file.
    std::filesystem::create_directory(config);  // a folder is not a settings file
    EXPECT_EQ(Check(false), HwEncoderCheck::kNoConfig);
    EXPECT_FALSE(CheckerRan());
}

TEST_F(HwEncoderCheckTest, HelperThatCannotStart) {
    MakeConfig(nullptr);
    // The checker has not been written yet at this point.
    EXPECT_EQ(Check(true), HwEncoderCheck::kNotStarted);  // missing
    MakeChecker("exit 0");
    ::chmod(checker.c_str(), 0644);
    EXPECT_EQ(Check(true), HwEncoderCheck::kNotStarted);  // not executable
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(HwEncoderCheckTest, HangingHelperIsKilledAtTheBound) {
    MakeConfig(nullptr);
    MakeChecker("exec sleep 30");
    const auto start = Clock::now();
    // A hang past the wait limit ends as kUnknownError once the helper is killed.
    EXPECT_EQ(Check(true), HwEncoderCheck::kUnknownError);
    // The helper sleeps 30 s; ending well before that means it was killed at the bound.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(NoChildLeft());
}

TEST(HwEncoderCheckDefaults, HelperIsLookedForNextToTheExecutable) {
    HwEncoderCheck check;
    const std::wstring exeDir = HwEncoderCheck::GetExeDir();
    ASSERT_FALSE(exeDir.empty());
    // The folder has no trailing slash, so the helper path joins it with exactly one "/". Before
    // any Check, the status is kUnknownError.
    EXPECT_NE(exeDir.back(), L'/');
    EXPECT_EQ(check.GetCheckerPath(), exeDir + L"/Tulmarin");
    EXPECT_EQ(check.GetStatus(), HwEncoderCheck::kUnknownError);
}

// The real helper on this machine.
class TulmarinTest : public ::testing::Test {
protected:
    static int RunHelper(const std::vector<std::string>& arguments) {
        platform::SpawnRequest request;
        request.program = FH_TULMARIN_PATH;
        request.arguments = arguments;
        request.stdOutput = platform::INVALID_HANDLE_VALUE;
        request.stdError = platform::INVALID_HANDLE_VALUE;
        platform::HANDLE process = nullptr;
        // -1 marks a spawn failure, so it cannot be mistaken for any of the helper's own exit
        // codes.
        if (platform::SpawnProcess(request, &process) != 0) {
            return -1;
        }
        platform::WaitForSingleObject(process, 60000);
        platform::DWORD code = 0;
        platform::GetExitCodeProcess(process, &code);
        platform::CloseHandle(process);
        return static_cast<int>(code);
    }

    // Without GPU device nodes, the helper must write 0.
    static bool MachineHasGpuDevices() {
        return std::filesystem::exists("/dev/dri") || std::filesystem::exists("/dev/nvidia0");
    }

    fhtest::TempDir dir;
};

TEST_F(TulmarinTest, WritesTheFlagAndKeepsTheRest) {
    const std::wstring config = Utf8ToWide(dir.File("配置 file.ini"));
    ShareCode::CFileIni ini;
    ini.SetFile(config);
    ini.SetSection(L"COMMONSET");
    ini.SetInt(L"missionnum", 3);

    HwEncoderCheck check;
    check.SetCheckerPath(Utf8ToWide(FH_TULMARIN_PATH));
    ASSERT_EQ(check.Check(config, true), HwEncoderCheck::kWritten);

    // The helper must leave the existing missionnum in place.
    EXPECT_EQ(ini.GetInt(L"missionnum", 0), 3);
    ini.SetSection(L"APP");
    // -1 stands for an absent key, since only 0 or 1 is accepted below.
    const int flag = ini.GetInt(L"HwEncoderFlag", -1);
    if (MachineHasGpuDevices()) {
        EXPECT_TRUE(flag == 0 || flag == 1) << flag;
    } else {
        EXPECT_EQ(flag, 0);
    }
    // Now the key is there: the next start leaves the helper alone.
    EXPECT_EQ(check.Check(config, true), HwEncoderCheck::kAlreadyKnown);
}

TEST_F(TulmarinTest, ExitCodesOfTheContract) {
    // No argument or two arguments give 1; a path in a missing folder, or a folder instead of a
    // file, gives 2.
    EXPECT_EQ(RunHelper({}), 1);
    EXPECT_EQ(RunHelper({dir.File("a.ini"), dir.File("b.ini")}), 1);
    EXPECT_EQ(RunHelper({dir.File("no such folder/config.ini")}), 2);
    EXPECT_EQ(RunHelper({dir.path().string()}), 2);  // a folder
}

}  // namespace
