/*
 * Runs the GIF optimiser on one row. RunGifsicle refuses any path that does not start with '/',
 * then reads the source's colour-table size. It builds the argument vector with "-" as the output,
 * so the optimiser writes to its standard output. It estimates the run time from the source's
 * frame size, frame count and bytes, and hands all of it to GifsicleMain with a progress callback.
 * GifProgressThunk turns that callback's void pointer back into the GifProgressCtx built here and
 * forwards each report to the job's handler.
 */
#include "app/gif/gif_compress.h"

#include <filesystem>
#include <system_error>

#include "app/gif/gifsicle_runner.h"
#include "base/system/debug_sink.h"
#include "platform/utf.h"

namespace {

// Absolute here means starting with '/'. That also keeps any path from starting with '-' and being
// read as an option.
bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

// Gives 0 when the size cannot be read; the value only feeds the time estimate.
uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

int GifProgressThunk(void* ctx, uint64_t done, uint64_t total) {
    const auto* context = static_cast<const GifProgressCtx*>(ctx);
    if (context == nullptr || context->handler == nullptr) {
        return 0;
    }
    // The counts are passed on as signed 64-bit values, and the handler's true answer becomes 1,
    // the stop request.
    return context->handler->OnProgress(context->text, static_cast<int64_t>(done),
                                        static_cast<int64_t>(total))
               ? 1
               : 0;
}

int RunGifsicle(IProgressHandler* handler, const GifSource& source, const std::wstring& outputPath,
                const CompressParam& settings) {
    const std::string input = platform::WideToUtf8(source.sourcePath);
    const std::string output = platform::WideToUtf8(outputPath);
    if (!IsAbsolute(input) || !IsAbsolute(output)) {
        ShareCode::DebugOutput(L"RunGifsicle: input and output must be absolute paths: \"" +
                               source.sourcePath + L"\" \"" + outputPath + L"\"\n");
        // Refusing here returns 1, the same result as a failed or stopped run.
        return 1;
    }
    const int tableBits = ReadGifColourTableBits(input);
    // gifsicle writes to its standard output and the entry writes the file,
    // so a failed write (a full disk) is seen.
    const std::vector<std::string> args = BuildGifsicleArgs(source, settings, tableBits, L"-");
    // The context lives on this stack frame, so the pointer handed to GifsicleMain is valid only
    // until this call returns.
    GifProgressCtx context{handler, source.sourcePath};
    const double expected =
        EstimateGifsicleSeconds(source.width, source.height, source.frameCount, FileBytes(input));
    return GifsicleMain(&context, GifProgressThunk, args, expected, output);
}

bool TryGifCompress(IProgressHandler* handler, const GifSource& source,
                    const std::wstring& outputPath, const CompressParam& settings, int* result) {
    const int value = RunGifsicle(handler, source, outputPath, settings);
    if (result != nullptr) {
        *result = value;
    }
    // Always true; the run's outcome lies only in `*result`, when a place for it is given.
    return true;
}
