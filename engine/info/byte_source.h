#pragma once

// Bytes of a file read by position: what the cut check reads through, so a
// test can count its reads or hand it bytes of its own.

#include <cstddef>
#include <cstdint>
#include <string>

class MCByteSource {
public:
    virtual ~MCByteSource() = default;
    // The number of bytes; 0 when there are none or they cannot be read.
    virtual uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they are not all
    // there or the read fails.
    virtual bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) = 0;
};

// The file at a UTF-8 path, opened for reading while the object lives; what
// is no regular file (a FIFO, a device, a folder) has no bytes.
class MCFileBytes final : public MCByteSource {
public:
    explicit MCFileBytes(const std::string& path);
    ~MCFileBytes() override;
    MCFileBytes(const MCFileBytes&) = delete;
    MCFileBytes& operator=(const MCFileBytes&) = delete;

    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) override;

private:
    int fd_;
    uint64_t size_ = 0;
};
