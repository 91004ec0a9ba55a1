// The INI reader on any bytes: decoding (UTF-16LE, UTF-8 with or without a
// signature, legacy bytes), the line rules, typed reads of a settings file,
// and an update that must read back as written.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/files/file_ini.h"
#include "base/files/ini_encoding.h"
#include "base/files/ini_text.h"
#include "fuzz/memory_file.h"
#include "platform/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::wstring section = platform::Utf8ToWide(input.ConsumeRandomLengthString(24));
    const std::wstring key = platform::Utf8ToWide(input.ConsumeRandomLengthString(24));
    const std::wstring value = platform::Utf8ToWide(input.ConsumeRandomLengthString(48));
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const ShareCode::DecodedIni decoded = ShareCode::DecodeIniBytes(bytes);
    ShareCode::IniText text(decoded.text);
    text.Find(section, key);
    if (text.Set(section, key, value)) {
        // What was set reads back from the text written, whatever else the
        // file holds.
        const ShareCode::IniText again(text.Text());
        if (again.Find(section, key) != value) __builtin_trap();
    }
    ShareCode::EncodeIniText(text.Text(), decoded.encoding);

    static MemoryFile memory;
    if (!memory.Set(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
    ShareCode::CFileIni ini;
    ini.SetFile(platform::Utf8ToWide(memory.Path()));
    ini.SetSection(section);
    const ShareCode::CFileIni::ReadBatch batch(ini);
    ini.GetString(key, L"");
    ini.GetInt(key, 7);
    ini.GetInt64(key, 7);
    ini.GetBool(key, false);
    ini.GetFloat(key, 1.5f);
    ini.GetDouble(key, 1.5);
    ini.GetStringList(key, value.empty() ? L"," : value);
    return 0;
}
