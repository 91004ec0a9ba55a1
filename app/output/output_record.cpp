#include "app/output/output_record.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "app/output/app_folders.h"
#include "base/files/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace {

// An entry a line: "<size> <seconds> <nanoseconds> <digest>". Records written
// before held "<device> <inode> <size> <seconds> <nanoseconds>".
// Longer than any line of either kind.
constexpr size_t kMaxLineBytes = 128;
// The newest kCap entries always fit in what is read.
constexpr size_t kMaxReadBytes = OutputRecord::kCap * kMaxLineBytes;
// Past this the record is rewritten with its newest kCap entries: about half
// as many lines again as the cap, so a rewrite comes once in thousands of
// outputs.
constexpr off_t kCompactBytes = static_cast<off_t>(OutputRecord::kCap) * 100;

constexpr size_t kEndBytes = 64 * 1024;
constexpr size_t kDigestHexDigits = 32;

template <typename Number>
bool ReadField(std::string_view& line, Number& value) {
    const char* end = line.data() + line.size();
    const auto [next, error] = std::from_chars(line.data(), end, value);
    if (error != std::errc() || (next != end && *next != ' ')) return false;
    line.remove_prefix(static_cast<size_t>(next - line.data()));
    if (!line.empty()) line.remove_prefix(1);
    return true;
}

bool ReadDigest(std::string_view hex, ShareCode::Md5Digest& digest) {
    if (hex.size() != kDigestHexDigits) return false;
    for (size_t i = 0; i < digest.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        const auto [next, error] = std::from_chars(first, first + 2, digest[i], 16);
        if (error != std::errc() || next != first + 2) return false;
    }
    return true;
}

std::string Line(const OutputId& id) {
    return std::to_string(id.size) + ' ' + std::to_string(id.mtimeSeconds) + ' ' +
           std::to_string(id.mtimeNanoseconds) + ' ' + ShareCode::Md5ToHex(id.ends, true) + '\n';
}

// FAT keeps local time in 2-second steps and no zone: a copy kept there reads
// up to 2 s off, and shifted by the offset of whatever zone the driver runs in
// (whole quarter hours, up to 14 h).
constexpr int64_t kCoarseStepSeconds = 2;
constexpr int64_t kZoneStepSeconds = 15 * 60;
constexpr int64_t kMaxZoneOffsetSeconds = 14 * 60 * 60;

// Within any clock's years, so that differences cannot overflow (a record's
// line may hold any number).
bool InRange(int64_t seconds) {
    constexpr int64_t kMaxSeconds = int64_t{1} << 40;
    return seconds > -kMaxSeconds && seconds < kMaxSeconds;
}

// Exact where both sides keep fractions of a second. A file system that
// keeps whole seconds or less gives 0 nanoseconds, and is allowed its step
// and a zone's offset.
bool SameTime(const OutputId& a, const OutputId& b) {
    if ((a.mtimeNanoseconds != 0 && b.mtimeNanoseconds != 0) || !InRange(a.mtimeSeconds) ||
        !InRange(b.mtimeSeconds)) {
        return a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds;
    }
    const int64_t apart = b.mtimeSeconds - a.mtimeSeconds;
    const int64_t half = kZoneStepSeconds / 2;
    const int64_t zones = (apart >= 0 ? apart + half : apart - half) / kZoneStepSeconds;
    return std::abs(zones) * kZoneStepSeconds <= kMaxZoneOffsetSeconds &&
           std::abs(apart - zones * kZoneStepSeconds) <= kCoarseStepSeconds;
}

auto SizeAndSeconds(const OutputId& id) {
    return std::tie(id.size, id.mtimeSeconds);
}

bool SmallerSize(const OutputId& a, const OutputId& b) {
    return a.size < b.size;
}

bool ReadAt(int fd, char* buffer, size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, buffer, length, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        length -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// How far back from the end a last line longer than any entry (garbage, a
// crash's debris) is looked through for the entries before it.
constexpr off_t kMaxSkipBytes = static_cast<off_t>(kMaxReadBytes) * 16;
constexpr size_t kScanChunkBytes = 64 * 1024;

// Where the last whole line before `end` ends, looking back at most
// kMaxSkipBytes: 0 when the file holds no line break before `end`, -1 when
// none was found that far back or the file could not be read.
off_t EndOfLastLineNear(int fd, off_t end) {
    std::string chunk;
    for (off_t pos = end; pos > 0;) {
        if (end - pos >= kMaxSkipBytes) return -1;
        const size_t length = static_cast<size_t>(std::min<off_t>(pos, kScanChunkBytes));
        pos -= static_cast<off_t>(length);
        chunk.resize(length);
        if (!ReadAt(fd, chunk.data(), length, pos)) return -1;
        const size_t newline = chunk.rfind('\n');
        if (newline != std::string::npos) return pos + static_cast<off_t>(newline) + 1;
    }
    return 0;
}

// The same from the start of the file, for a last line longer than
// kMaxSkipBytes (a tail of zeros after a crash can be gigabytes, sparse or
// not): the entries are read up to the first run of kMaxSkipBytes without a
// line break, which the tail is, and what lies past it is never read.
off_t EndOfLinesBeforeLongRun(int fd, off_t end) {
    std::string chunk;
    off_t lineEnd = 0;
    for (off_t pos = 0; pos < end && pos - lineEnd < kMaxSkipBytes;) {
        const size_t length = static_cast<size_t>(std::min<off_t>(end - pos, kScanChunkBytes));
        chunk.resize(length);
        if (!ReadAt(fd, chunk.data(), length, pos)) return -1;
        const size_t newline = chunk.rfind('\n');
        if (newline != std::string::npos) lineEnd = pos + static_cast<off_t>(newline) + 1;
        pos += static_cast<off_t>(length);
    }
    return lineEnd;
}

// Where the last whole line before `end` ends: 0 when there is none, -1 when
// the file could not be read.
off_t EndOfLastLine(int fd, off_t end) {
    const off_t near = EndOfLastLineNear(fd, end);
    return near >= 0 ? near : EndOfLinesBeforeLongRun(fd, end);
}

// Reads the whole lines of the last kMaxReadBytes before `end`.
bool ReadWindow(int fd, off_t end, std::string& bytes) {
    const size_t length = std::min(static_cast<size_t>(end), kMaxReadBytes);
    const off_t start = end - static_cast<off_t>(length);
    bytes.resize(length);
    if (!ReadAt(fd, bytes.data(), length, start)) return false;
    if (start > 0) {
        const size_t newline = bytes.find('\n');
        bytes.erase(0, newline == std::string::npos ? bytes.size() : newline + 1);
    }
    return true;
}

// The newest part of the record open at `fd`, whole lines only, never more
// than kMaxReadBytes. A last line that fills all of it is left out, and the
// entries before it are read instead.
bool ReadNewest(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (!ReadWindow(fd, info.st_size, bytes)) return false;
    if (!bytes.empty() || info.st_size <= static_cast<off_t>(kMaxReadBytes)) return true;
    const off_t end = EndOfLastLine(fd, info.st_size - static_cast<off_t>(kMaxReadBytes));
    return end <= 0 || ReadWindow(fd, end, bytes);
}

// Frees the record's place of whatever is not a regular file: a link, a
// FIFO or a device goes as a name (what it points to is untouched); an
// empty folder goes, a full one is renamed aside with all it holds.
void ClearPlace(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    if (::rmdir(path.c_str()) == 0) return;
    for (int i = 0; i < 100; ++i) {
        const std::string aside = path + ".aside" + (i == 0 ? "" : std::to_string(i));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST) {
            return;
        }
    }
}

platform::UniqueFd OpenForAppend(const std::string& path) {
    ClearPlace(path);
    platform::UniqueFd fd(
        ::open(path.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return fd;
}

// Whether the record ends where a new line can start.
bool EndsALine(int fd, off_t size) {
    char last = '\n';
    return size == 0 || (ReadAt(fd, &last, 1, size - 1) && last == '\n');
}

std::string RecordPath() {
    return platform::WideToUtf8(GetOutputRecordPath());
}

}  // namespace

std::optional<OutputId> OutputId::Read(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return {};
    const size_t size = static_cast<size_t>(info.st_size);
    const size_t head = std::min(size, kEndBytes);
    const size_t tailStart = std::max(head, size > kEndBytes ? size - kEndBytes : 0);
    std::string bytes(head + (size - tailStart), '\0');
    if (!ReadAt(fd, bytes.data(), head, 0) ||
        !ReadAt(fd, bytes.data() + head, size - tailStart, static_cast<off_t>(tailStart))) {
        return {};
    }
    OutputId id;
    id.size = static_cast<int64_t>(info.st_size);
    id.mtimeSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    id.mtimeNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    ShareCode::Md5Buffer(bytes.data(), bytes.size(), id.ends);
    return id;
}

bool OutputRecord::ParseLine(std::string_view line, OutputRecord& into) {
    std::string_view rest = line;
    OutputId id;
    if (ReadField(rest, id.size) && ReadField(rest, id.mtimeSeconds) &&
        ReadField(rest, id.mtimeNanoseconds) && ReadDigest(rest, id.ends)) {
        into.m_ids.push_back(id);
        return true;
    }
    rest = line;
    DeviceId old;
    if (ReadField(rest, old.device) && ReadField(rest, old.inode) && ReadField(rest, old.size) &&
        ReadField(rest, old.mtimeSeconds) && ReadField(rest, old.mtimeNanoseconds) &&
        rest.empty()) {
        into.m_deviceIds.push_back(old);
        return true;
    }
    return false;
}

OutputRecord OutputRecord::Parse(std::string_view bytes, std::vector<std::string_view>* kept) {
    OutputRecord record;
    // Newest first, until the cap.
    while (!bytes.empty() && record.Size() < kCap) {
        if (bytes.back() == '\n') bytes.remove_suffix(1);
        const size_t start = bytes.rfind('\n');
        const size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view line = bytes.substr(from);
        if (line.size() <= kMaxLineBytes && ParseLine(line, record) && kept) {
            kept->push_back(line);
        }
        bytes.remove_suffix(line.size());
    }
    std::sort(record.m_ids.begin(), record.m_ids.end(), [](const OutputId& a, const OutputId& b) {
        return SizeAndSeconds(a) < SizeAndSeconds(b);
    });
    std::sort(record.m_deviceIds.begin(), record.m_deviceIds.end());
    return record;
}

OutputRecord OutputRecord::Load(const std::string& path) {
    // O_NONBLOCK: a FIFO in the record's place must not hold the walk.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    std::string bytes;
    if (!fd.Valid() || !ReadNewest(fd.Get(), bytes)) return {};
    return Parse(bytes);
}

bool OutputRecord::Holds(const OutputId& id) const {
    const auto [first, last] = std::equal_range(m_ids.begin(), m_ids.end(), id, SmallerSize);
    return std::any_of(first, last, [&id](const OutputId& entry) {
        return SameTime(entry, id) && entry.ends == id.ends;
    });
}

bool OutputRecord::HoldsByDevice(const struct stat& info) const {
    const DeviceId old{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size),
                       static_cast<int64_t>(info.st_mtim.tv_sec),
                       static_cast<int64_t>(info.st_mtim.tv_nsec)};
    return std::binary_search(m_deviceIds.begin(), m_deviceIds.end(), old);
}

bool OutputRecord::HoldsFile(const std::string& path, const struct stat& info) const {
    if (!S_ISREG(info.st_mode)) return false;
    if (HoldsByDevice(info)) return true;
    OutputId probe;
    probe.size = static_cast<int64_t>(info.st_size);
    probe.mtimeSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    probe.mtimeNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    const auto [first, last] = std::equal_range(m_ids.begin(), m_ids.end(), probe, SmallerSize);
    if (std::none_of(first, last,
                     [&probe](const OutputId& entry) { return SameTime(entry, probe); })) {
        return false;
    }
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) return false;
    const std::optional<OutputId> id = OutputId::Read(fd.Get());
    return id && Holds(*id);
}

bool RememberOutput(const std::string& path, const OutputId& id) {
    if (path.empty()) return false;  // no data folder: nothing is kept
    // Without the lock (something else in its place) the line is still
    // appended whole: only a rewrite racing another writer can lose an entry.
    platform::FileLock lock;
    lock.Lock(path + ".lock");
    const platform::UniqueFd fd = OpenForAppend(path);
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    off_t size = info.st_size;
    // A last line longer than any entry goes, so that it never pushes the
    // entries before it out of what is read; only under the lock, where no
    // other writer's line can be cut.
    if (lock.Locked() && !EndsALine(fd.Get(), size)) {
        const off_t end = EndOfLastLine(fd.Get(), size);
        if (end >= 0 && size - end > static_cast<off_t>(kMaxLineBytes) &&
            ::ftruncate(fd.Get(), end) == 0) {
            size = end;
        }
    }
    std::string line = Line(id);
    // A line a crash cut off must not swallow this one.
    if (!EndsALine(fd.Get(), size)) line.insert(0, 1, '\n');
    if (!platform::WriteAll(fd.Get(), line.data(), line.size(), nullptr)) return false;
    if (size + static_cast<off_t>(line.size()) <= kCompactBytes) return true;

    // Past the cap: the newest entries replace the record. The line is in
    // either way.
    std::string bytes;
    std::vector<std::string_view> kept;
    if (!ReadNewest(fd.Get(), bytes)) return true;
    OutputRecord::Parse(bytes, &kept);
    std::string newest;
    newest.reserve(bytes.size());
    for (auto entry = kept.rbegin(); entry != kept.rend(); ++entry) {
        newest.append(*entry);
        newest += '\n';
    }
    ShareCode::ReplaceFileAtomically(path, newest);
    return true;
}

OutputRecord LoadWrittenOutputs() {
    return OutputRecord::Load(RecordPath());
}

bool RememberWrittenOutput(const OutputId& id) {
    return RememberOutput(RecordPath(), id);
}
