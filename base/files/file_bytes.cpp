/*
 * Reads a whole regular file into one buffer that the object keeps and hands out, and writes byte
 * runs to a file in fixed-size chunks. ReadAll sets data_, size_ and readPath_ together, and only
 * when the whole file was read; Write records the target path and adds to the written count. Both
 * open the file through a handle that closes itself on every early return.
 */
#include "base/files/file_bytes.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "platform/utf.h"

namespace ShareCode {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

void CFileReadWriteBytes::Reset() {
    size_ = 0;
    written_ = 0;
}

// A repeat call for the held path returns the same buffer without looking at the file again. Any
// other path drops the held bytes first, so a failed read leaves nothing held and GetSize at 0.
const uint8_t* CFileReadWriteBytes::ReadAll(const std::wstring& path) {
    if (data_ && path == readPath_) return data_.get();
    data_.reset();
    size_ = 0;
    readPath_.clear();

    FilePtr file(std::fopen(platform::WideToUtf8(path).c_str(), "rb"));
    if (!file) return nullptr;
    // Only a regular file has a size to read: a folder opens too, and its end
    // position is no byte count.
    struct stat st {};
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return nullptr;
    }
    const auto size = static_cast<uint64_t>(st.st_size);

    std::unique_ptr<uint8_t[]> data;
    try {
        // One extra byte, value-initialised to zero, ends the buffer: a 10-byte file takes 11.
        data = std::make_unique<uint8_t[]>(size + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    uint64_t got = 0;
    // fread may return fewer bytes than asked, so the loop repeats; 0 means end of file or an
    // error, and a file that shrank since fstat leaves got short and the read fails.
    while (got < size) {
        const size_t n = std::fread(data.get() + got, 1, size - got, file.get());
        if (n == 0) break;
        got += n;
    }
    if (got != size) return nullptr;
    data_ = std::move(data);
    size_ = size;
    readPath_ = path;
    return data_.get();
}

bool CFileReadWriteBytes::Write(const std::wstring& path, const void* bytes, uint64_t count,
                                bool append) {
    FilePtr file(std::fopen(platform::WideToUtf8(path).c_str(), append ? "a+b" : "w+b"));
    if (!file) return false;
    if (bytes != nullptr && count != 0) {
        path_ = path;
        written_ += count;
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (uint64_t done = 0; done < count;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kWriteChunk, count - done));
            if (std::fwrite(p + done, 1, chunk, file.get()) != chunk) return false;
            done += chunk;
        }
    }
    // Buffered bytes reach the disk at close; a failure there is a failed write.
    return std::fclose(file.release()) == 0;
}

bool CFileReadWriteBytes::WriteString(const std::wstring& path, const std::string& text,
                                      bool append) {
    return Write(path, text.data(), text.size(), append);
}

}  // namespace ShareCode
