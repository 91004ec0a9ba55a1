/*
 * Fills error records, taking the message from the engine's table and falling back to FFmpeg's own
 * text for the code.
 */
#include "engine/mc_error.h"

extern "C" {
#include <libavutil/error.h>
}

#include "engine/error_table.h"

void SetMCError(MCError* record, int code, const char* where) {
    if (record == nullptr) return;
    record->code = code;
    if (const MCErrorRow* row = FindMCErrorRow(code)) {
        record->message = row->message;
    } else {
        // The buffer lives only in this block; assigning its text to the std::string message
        // copies it before the buffer goes.
        char text[kMCErrorTextSize] = {};
        record->message = ErrorText(text, code);
    }
    record->where = where != nullptr ? where : "";
}

char* ErrorText(char* buffer, int code) {
    if (buffer == nullptr) return nullptr;
    buffer[0] = '\0';
    av_strerror(code, buffer, kMCErrorTextSize);
    // Terminates the text even when av_strerror filled the whole buffer.
    buffer[kMCErrorTextSize - 1] = '\0';
    return buffer;
}
