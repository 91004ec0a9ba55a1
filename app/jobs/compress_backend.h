#pragma once

// What a job runs to compress its row: the engine for video, the GIF
// optimiser for GIF. The manager hands one backend to all its jobs; tests
// replace it.

#include <functional>
#include <memory>
#include <string>

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "engine/task_runner.h"

class ICompressBackend {
public:
    virtual ~ICompressBackend() = default;

    // Compresses the row's readable file into `output`; 0 for success. A true
    // answer of `progress` stops the run. `errorText` receives the described
    // failure, if any.
    virtual int CompressVideo(const ItemFileList& row, const std::wstring& output,
                              const CompressParam& settings, IProgressHandler& progress,
                              std::wstring& errorText) = 0;
    // True once it ran, with `result` 0 for success; false when it could
    // not run at all, which fails the row. GIF runs never wait for each other.
    virtual bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                                const CompressParam& settings, IProgressHandler& progress,
                                int& result) = 0;
};

// Takes the open decoders and encoders of a stopped video run.
using CoderCloser = std::function<void(std::unique_ptr<MCOpenCoders>)>;

// The engine and the installed GIF optimiser. A stopped video run returns
// at once and leaves its coders to `closeCoders` (null: CloseOffThread).
std::shared_ptr<ICompressBackend> MakeCompressBackend(CoderCloser closeCoders = nullptr);
