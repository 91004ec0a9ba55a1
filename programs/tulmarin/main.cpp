// Tulmarin SETTINGS_FILE
//
// Writes [APP] "HwEncoderFlag" into the settings file: 1 when a hardware
// H.264 encoder really works on this machine, else 0. Exit code 0 when the
// value was written, 1 for a wrong number of arguments, 2 when the file could
// not be written.

#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "base/files/file_ini.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitWrongArguments = 1;
constexpr int kExitNotWritten = 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return kExitWrongArguments;
    }
    const std::string argument = argv[1];
    const std::wstring path = platform::Utf8ToWide(argument);
    // A name that is not valid UTF-8 cannot be reached through the INI code:
    // refuse it rather than write to a look-alike file.
    if (argument.empty() || platform::WideToUtf8(path) != argument) {
        return kExitNotWritten;
    }

    // Drivers that are missing or refuse are the normal case here; their
    // complaints would only be noise.
    av_log_set_level(AV_LOG_QUIET);
    const bool usable = AnyHwH264EncoderWorks();

    ShareCode::CFileIni ini;
    ini.SetFile(path);
    ini.SetSection(L"APP");
    return ini.SetInt(L"HwEncoderFlag", usable ? 1 : 0) ? kExitWritten : kExitNotWritten;
}
