#pragma once

// Why a job failed, in the user's words: the one home of the failure texts
// for the encoder, the output's reservation and rename, the start checks, the
// GIF optimiser and a row's analysis. The engine's and the system's own texts name codes,
// classes and functions; the user reads one of a few plain reasons, each in
// one text with one prefix wherever it is met, and the detail goes to the
// program's log.

#include <string>

struct MCCoverage;
struct MCError;

enum class FailureReason {
    Other,            // none of the plain reasons: "The compression failed"
    DiskFull,         // no room left where the output is written
    PictureTooSmall,  // the video is smaller than an encoder takes
    NoPictures,       // the source's video cannot be decoded
    NoContent,        // the source holds nothing readable: the output is empty
    Unreadable,       // the source is damaged
    SourceEndsEarly,  // the source is cut: it ends before its end
    NotSupported,     // the source's format or codec is unknown
    AccessDenied,     // a file or folder may not be read or written
    NotFound,         // a file or folder is gone
    OutOfMemory,
    FileTooLarge,   // larger than the file system takes
    NameTooLong,    // a name longer than the file system takes
    EncoderFailed,  // the encoder refused the settings
    GifFailed,      // the optimiser failed for a reason of its own
    SourceMoved,    // the source was moved or deleted after it was added
    SourceChanged,  // the source changed after it was added
    NotAFile,       // the source is no longer a regular file
    FileMissing,    // the file added does not exist
    EmptyFile,
    NotMedia,           // not a media file the reader knows
    CacheNotConverted,  // a download cache could not be converted to be read
    NoVideoStream,
    NoBitRate,        // the video's bit rate cannot be found
    PictureTooLarge,  // a GIF larger than the optimiser is given
    Stopped,          // the user stopped the row
};

// The reason for an errno value (a positive number); Other when none fits.
FailureReason ReasonOfErrno(int error);

// The reason for an engine failure: by its own message first, then by its
// code.
FailureReason ReasonOfEngineError(const MCError& error);

// The reason's words alone (translated), to follow a label such as "The
// folder cannot be read".
std::wstring ReasonWords(FailureReason reason);

// The one text of a failure (translated): "Error Message: " and the reason's
// words; the start checks' "Error Message: Insufficient disk space.", the
// optimiser's "Error Message: Gif compress error." and a stopped row's "Error
// Message: stopped by the user" are whole texts.
std::wstring FailureReasonText(FailureReason reason);

// The prefix before words that come from elsewhere (an analysis's reason).
std::wstring FailureTextOf(const std::wstring& words);

// The words for an errno: the reason's words, else the system's own text.
std::wstring SystemErrorText(int error);

// ": " and the words for an errno, to follow a label.
std::wstring SystemReason(int error);

// A file the analysis may not open: "The file cannot be read: " and the
// words for the errno.
std::wstring FileUnreadableWords(int error);

// The output could not be reserved (`Reserve`) or could not take its name
// (`Save`): the reason's text when the errno has one (an empty work file is
// an output that holds nothing), else the step's label with the system's
// words.
enum class OutputStep { Reserve, Save };
std::wstring OutputFailureText(OutputStep step, int error);

// "The source ends early: 5.7 of 12.0 s could be read" (translated): the
// seconds written and the seconds the source announces, never rounded up,
// with one decimal or as many as it takes for the two to read apart. Without
// a shortfall to show (nothing announced, as much written as announced) the
// reason's words alone.
std::wstring SourceEndsEarlyText(const MCCoverage& coverage);

// The same with the prefix of a failure.
std::wstring SourceEndsEarlyFailure(const MCCoverage& coverage);

// The optimiser's failure with its own last words, when it gave any.
std::wstring GifFailureText(const std::string& message);

// An engine failure that came without a description: its code.
std::wstring UnknownFailureText(int code);

// A row whose analysis found it unusable: "<title>: this file format is not
// supported".
std::wstring UnsupportedFileText(const std::wstring& title);

// Writes a job's failure detail to the program's log, in English: the file,
// where the engine stopped, the reason and FFmpeg's text for the code.
void LogEngineFailure(const std::wstring& sourcePath, const MCError& error);
