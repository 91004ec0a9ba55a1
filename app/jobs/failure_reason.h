#pragma once

// Why a job failed, in the user's words. The engine's and the system's own
// texts name codes, classes and functions; the user reads one of a few plain
// reasons, and the detail goes to the program's log.

#include <string>

struct MCError;

enum class FailureReason {
    Other,            // none of the plain reasons: "The compression failed"
    DiskFull,         // no room left where the output is written
    PictureTooSmall,  // the video is smaller than an encoder takes
    NoPictures,       // the source's video cannot be decoded
    NoContent,        // the source holds nothing readable
    Unreadable,       // the source is damaged
    NotSupported,     // the source's format or codec is unknown
    AccessDenied,     // a file or folder may not be read or written
    NotFound,         // a file or folder is gone
    OutOfMemory,
    FileTooLarge,   // larger than the file system takes
    EncoderFailed,  // the encoder refused the settings
};

// The reason for an errno value (a positive number); Other when none fits.
FailureReason ReasonOfErrno(int error);

// The reason for an engine failure: by its own message first, then by its
// code.
FailureReason ReasonOfEngineError(const MCError& error);

// "Error: " and the reason, translated.
std::wstring FailureReasonText(FailureReason reason);

// Writes a job's failure detail to the program's log, in English: the file,
// where the engine stopped, the reason and FFmpeg's text for the code.
void LogEngineFailure(const std::wstring& sourcePath, const MCError& error);
