#pragma once

// GIF compression of one row: the optimiser's command line from the row's
// facts and settings, run through GifsicleMain. Every run is a child process
// of its own that shares nothing with the others, so runs go side by side;
// how many run at once is the mission pool's jobs-at-a-time limit.

#include <cstdint>
#include <string>

#include "app/gif/gif_args.h"
#include "app/settings/compress_param.h"
#include "engine/task_runner.h"

// The context handed to the optimiser entry: the job (not owned; may be null)
// and the path text passed on with every report.
struct GifProgressCtx {
    IProgressHandler* handler = nullptr;
    std::wstring text;
};

// The optimiser's callback: 0 without a handler, else 1 when the handler's
// OnProgress(text, done, total) asks for a stop, 0 otherwise.
int GifProgressThunk(void* ctx, uint64_t done, uint64_t total);

// Compresses the source into `outputPath` (the reserved output file, which
// is written from the optimiser's output) and returns GifsicleMain's result:
// 0 success, 1 failure or stop; TakeGifsicleReport tells more. Both paths
// must be absolute, so no name can ever read as an option.
int RunGifsicle(IProgressHandler* handler, const GifSource& source, const std::wstring& outputPath,
                const CompressParam& settings);

// Runs RunGifsicle, stores its result in `result` and returns true. It never
// waits for other runs, and never refuses because of them.
bool TryGifCompress(IProgressHandler* handler, const GifSource& source,
                    const std::wstring& outputPath, const CompressParam& settings, int* result);
