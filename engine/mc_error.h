#pragma once

// The engine's error record. Every engine component keeps one and notes each
// failure in it with SetMCError; a later failure replaces an earlier one.

#include <cstddef>
#include <cstdint>
#include <string>

struct MCError {
    int32_t code = 0;     // 0: nothing recorded; otherwise a negative FFmpeg code
    std::string where;    // failing class and method, e.g. "StateMux::StateHandle"
    std::string message;  // UTF-8; a record holds an error when this is not empty

    bool operator==(const MCError&) const = default;
};

// Overwrites all three fields: the message is the engine's own text for the
// code when the error table lists it, FFmpeg's text otherwise. A null record
// is ignored; a null where leaves where empty.
void SetMCError(MCError* record, int code, const char* where);

inline constexpr size_t kMCErrorTextSize = 256;

// FFmpeg's text for the code, written into buffer (kMCErrorTextSize bytes,
// always terminated). Returns buffer.
char* ErrorText(char* buffer, int code);
