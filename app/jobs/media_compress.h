#pragma once

// Video compression of one row: the row's facts and the session's settings
// become the engine's parameter record, and the engine converts the row's
// readable file into the output on the calling thread.

#include <memory>
#include <string>

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "engine/task_runner.h"

class MCTaskRunner;

// The engine record for a row with these facts and settings.
MCConvertParam BuildConvertParam(const ItemFileList::Facts& facts, const CompressParam& settings);

class MediaCompress : public IProgressHandler {
public:
    // Progress goes on to `inner` (not owned; may be null); its true answer
    // stops the conversion.
    explicit MediaCompress(IProgressHandler* inner);
    ~MediaCompress() override;
    MediaCompress(const MediaCompress&) = delete;
    MediaCompress& operator=(const MediaCompress&) = delete;

    // Converts the row's ProbedPath into `outputPath`; the engine's result,
    // 0 for success.
    int Compress(const ItemFileList& row, const std::wstring& outputPath,
                 const CompressParam& settings);
    // The engine's described failure as a plain reason, "" when it gave no
    // place or message; the engine's own text goes to the log.
    std::wstring GetErrorText() const;
    // A stopped conversion's decoders and encoders, still open; null after
    // any other.
    std::unique_ptr<MCOpenCoders> TakeOpenCoders();

    bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) override;
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override;
    void OnMergeStep(int inputIndex, int nextState) override;
    bool StopRequested() override;

private:
    IProgressHandler* inner_;
    std::unique_ptr<MCTaskRunner> runner_;
    std::wstring sourcePath_;
};
