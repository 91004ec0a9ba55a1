#pragma once

// Whole-file byte reading into a held buffer, and chunked writing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ShareCode {

class CFileReadWriteBytes {
public:
    static constexpr size_t kWriteChunk = 4096;

    CFileReadWriteBytes() { Reset(); }
    virtual ~CFileReadWriteBytes() = default;
    CFileReadWriteBytes(const CFileReadWriteBytes&) = delete;
    CFileReadWriteBytes& operator=(const CFileReadWriteBytes&) = delete;

    // Size and written count become 0; the held bytes stay.
    virtual void Reset();

    // The file's bytes followed by one zero byte, owned by this object; null
    // when the file cannot be read whole. Bytes already held for the same path
    // are returned without reading again.
    const uint8_t* ReadAll(const std::wstring& path);
    uint64_t GetSize() const { return size_; }

    // Creates or empties the file (or appends with `append`) and writes the
    // bytes in chunks of kWriteChunk. No bytes: the file is only created or emptied.
    bool Write(const std::wstring& path, const void* bytes, uint64_t count, bool append);
    bool WriteString(const std::wstring& path, const std::string& text, bool append);

private:
    std::wstring path_;  // of the last write
    std::wstring readPath_;
    std::unique_ptr<uint8_t[]> data_;
    uint64_t size_ = 0;
    uint64_t written_ = 0;
};

}  // namespace ShareCode
