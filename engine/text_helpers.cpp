/*
 * Small text and byte helpers for the engine: splitting wide text on a delimiter, turning numbers
 * into text, a process-wide counter for unique names, finding the last occurrence of a character,
 * and reading four bytes as a number.
 */
#include "engine/text_helpers.h"

#include <atomic>
#include <cstring>

namespace {

// Every call to NextUniqueText in the process shares this counter. Relaxed ordering is enough
// because only the uniqueness of each value matters, not its order against other memory.
std::atomic<unsigned long long> g_uniqueCounter{0};

}  // namespace

std::vector<std::wstring> SplitText(std::wstring_view text, std::wstring_view delimiter) {
    std::vector<std::wstring> pieces;
    if (delimiter.empty()) return pieces;
    size_t start = 0;
    // For example, "a,,b" split on "," gives "a", "", "b"; a trailing delimiter leaves a final
    // empty piece.
    for (size_t pos; (pos = text.find(delimiter, start)) != std::wstring_view::npos;) {
        pieces.emplace_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::wstring IntToWide(int value) {
    return std::to_wstring(value);
}

std::wstring NextUniqueText() {
    return std::to_wstring(g_uniqueCounter.fetch_add(1, std::memory_order_relaxed));
}

std::unique_ptr<char[]> CharToText(int character) {
    auto text = std::make_unique<char[]>(4);  // zero-filled
    text[0] = static_cast<char>(character);
    return text;
}

int64_t FindLastChar(std::string_view text, char c) {
    const size_t pos = text.rfind(c);
    return pos == std::string_view::npos ? -1 : static_cast<int64_t>(pos);
}

int64_t FindLastCharN(const char* buffer, size_t length, char c) {
    if (buffer == nullptr) return -1;
    return FindLastChar(std::string_view(buffer, length), c);
}

uint32_t ReadUInt32(const uint8_t* bytes, int mode) {
    if (bytes == nullptr) return 0;
    if (mode == -1) {
        uint32_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}
