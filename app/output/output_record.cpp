#include "app/output/output_record.h"

#include <unistd.h>

#include <charconv>
#include <string_view>

#include "app/output/app_folders.h"
#include "base/files/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"
#include "platform/utf.h"

namespace {

// One entry a line: "<device> <inode> <size> <seconds> <nanoseconds>".
// Longer than any line a full record holds.
constexpr size_t kMaxLineBytes = 128;
constexpr size_t kMaxRecordBytes = OutputRecord::kCap * kMaxLineBytes;

template <typename Number>
bool ReadField(std::string_view& line, Number& value) {
    const char* end = line.data() + line.size();
    const auto [next, error] = std::from_chars(line.data(), end, value);
    if (error != std::errc() || (next != end && *next != ' ')) return false;
    line.remove_prefix(static_cast<size_t>(next - line.data()));
    if (!line.empty()) line.remove_prefix(1);
    return true;
}

bool ParseLine(std::string_view line, OutputId& id) {
    return ReadField(line, id.device) && ReadField(line, id.inode) && ReadField(line, id.size) &&
           ReadField(line, id.mtimeSeconds) && ReadField(line, id.mtimeNanoseconds) && line.empty();
}

OutputRecord Parse(std::string_view bytes) {
    OutputRecord record;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        OutputId id;
        if (ParseLine(line, id)) record.Add(id);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return record;
}

std::string RecordPath() {
    return platform::WideToUtf8(GetOutputRecordPath());
}

}  // namespace

OutputId OutputId::Of(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

OutputRecord OutputRecord::Load(const std::string& path) {
    std::string bytes;
    if (platform::ReadRegularFile(path, kMaxRecordBytes, bytes) != 0) return {};
    return Parse(bytes);
}

bool OutputRecord::Holds(const struct stat& info) const {
    return m_index.count(OutputId::Of(info)) != 0;
}

void OutputRecord::Add(const OutputId& id) {
    if (!m_index.insert(id).second) return;
    m_entries.push_back(id);
    if (m_entries.size() > kCap) {
        const size_t dropped = m_entries.size() - kCap;
        for (size_t i = 0; i < dropped; ++i) m_index.erase(m_entries[i]);
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<ptrdiff_t>(dropped));
    }
}

std::string OutputRecord::Serialized() const {
    std::string text;
    text.reserve(m_entries.size() * 48);
    for (const OutputId& id : m_entries) {
        text += std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' ' +
                std::to_string(id.size) + ' ' + std::to_string(id.mtimeSeconds) + ' ' +
                std::to_string(id.mtimeNanoseconds) + '\n';
    }
    return text;
}

bool RememberOutput(const std::string& path, const struct stat& info) {
    // Without the lock (a link or a folder in its place) the merge still
    // re-reads first: only a racing writer's entry can be lost.
    platform::FileLock lock;
    lock.Lock(path + ".lock");
    OutputRecord record = OutputRecord::Load(path);
    record.Add(OutputId::Of(info));
    // The atomic replacement writes through a link to its target: whatever
    // is not the record itself goes first.
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && !S_ISREG(current.st_mode)) {
        ::unlink(path.c_str());
    }
    return ShareCode::ReplaceFileAtomically(path, record.Serialized());
}

OutputRecord LoadWrittenOutputs() {
    return OutputRecord::Load(RecordPath());
}

bool RememberWrittenOutput(const struct stat& info) {
    return RememberOutput(RecordPath(), info);
}
