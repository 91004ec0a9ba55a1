/*
 * Keeps a process-wide table of lent buffers and texts under ids, so WM_COPYDATA carries only an
 * id. A sender wraps its data in a ScopedLoan for the length of the synchronous SendMessage; the
 * receiver reads through ReadCopyData or ReadCopyDataRecord, which copy the bytes out under the
 * table mutex while the loan still exists.
 */
#include "base/system/copy_data.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ShareCode {

namespace {

struct Loan {
    const void* data = nullptr;
    uint32_t size = 0;
};

// Ids live only while their send runs; they are never reused.
struct LoanTable {
    std::mutex mutex;
    // Starts at 1, so 0 never names a loan; textId 0 and a non-positive lparam mean none.
    std::atomic<uint64_t> next{1};
    std::unordered_map<uint64_t, Loan> messages;
    std::unordered_map<uint64_t, const std::wstring*> texts;
};

LoanTable& Loans() {
    static LoanTable table;
    return table;
}

template <typename Value>
class ScopedLoan {
public:
    ScopedLoan(std::unordered_map<uint64_t, Value>& map, Value value) : m_map(map) {
        LoanTable& table = Loans();
        // The atomic counter hands out the id without the mutex; only the map changes under it.
        m_id = table.next++;
        std::lock_guard lock(table.mutex);
        m_map.emplace(m_id, value);
    }
    // Erasing at scope end kills the id as soon as the send returns, whatever its result.
    ~ScopedLoan() {
        std::lock_guard lock(Loans().mutex);
        m_map.erase(m_id);
    }
    ScopedLoan(const ScopedLoan&) = delete;
    ScopedLoan& operator=(const ScopedLoan&) = delete;

    uint64_t id() const { return m_id; }

private:
    std::unordered_map<uint64_t, Value>& m_map;
    uint64_t m_id = 0;
};

}  // namespace

bool SendCopyData(const void* data, uint32_t size, platform::HWND target, platform::WPARAM wparam) {
    // Null data is accepted only with size 0.
    if (target == nullptr || (data == nullptr && size != 0)) {
        return false;
    }
    ScopedLoan<Loan> loan(Loans().messages, Loan{data, size});
    platform::LRESULT answer = 0;
    const bool sent = platform::SendMessage(target, WM_COPYDATA, wparam,
                                            static_cast<platform::LPARAM>(loan.id()), &answer);
    // A failed send and an answer of 0 both give false.
    return sent && answer != 0;
}

bool SendCopyDataRecord(const CopyDataPacket& record, platform::HWND target,
                        platform::WPARAM wparam, const std::wstring* text) {
    if (text == nullptr) {
        CopyDataPacket copy = record;
        // Without a text, textId is forced to 0 so an id left in the caller's record cannot reach
        // some other send's text.
        copy.textId = 0;
        return SendCopyData(&copy, sizeof copy, target, wparam);
    }
    // The text loan begins before and ends after the inner send's loan, so the receiver can reach
    // both during the call.
    ScopedLoan<const std::wstring*> loan(Loans().texts, text);
    CopyDataPacket copy = record;
    copy.textId = loan.id();
    return SendCopyData(&copy, sizeof copy, target, wparam);
}

bool ReadCopyData(platform::LPARAM lparam, CopyDataMessage& message) {
    LoanTable& table = Loans();
    std::lock_guard lock(table.mutex);
    const auto it = table.messages.find(static_cast<uint64_t>(lparam));
    // The table lock is held through the copy, so the loan cannot end midway.
    if (lparam <= 0 || it == table.messages.end()) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(it->second.data);
    message.dwData = 0;
    message.cbData = it->second.size;
    message.bytes.assign(bytes, bytes + it->second.size);
    return true;
}

bool ReadCopyDataRecord(platform::LPARAM lparam, CopyDataPacket& record, std::wstring& text) {
    text.clear();
    CopyDataMessage message;
    // Any size other than sizeof(CopyDataPacket), 536, is refused.
    if (!ReadCopyData(lparam, message) || message.cbData != sizeof(CopyDataPacket)) {
        return false;
    }
    std::memcpy(&record, message.bytes.data(), sizeof record);
    // A text whose loan is gone leaves text empty, but the record is still returned.
    if (record.textId != 0) {
        LoanTable& table = Loans();
        std::lock_guard lock(table.mutex);
        const auto it = table.texts.find(record.textId);
        if (it != table.texts.end()) {
            text = *it->second;
        }
    }
    return true;
}

}  // namespace ShareCode
