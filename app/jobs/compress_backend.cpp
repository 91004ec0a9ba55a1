/*
 * Builds the backend that jobs call. Video runs go through MediaCompress inside a job memory
 * scope; GIF runs go through TryGifCompress with facts read from the row. Coders a video run
 * leaves open go to the closer given at construction, or to CloseOffThread when none was given, so
 * the call returns without waiting for them to close.
 */
#include "app/jobs/compress_backend.h"

#include <utility>

#include "app/gif/gif_compress.h"
#include "app/jobs/coder_closer.h"
#include "app/jobs/job_memory.h"
#include "app/jobs/media_compress.h"

namespace {

class EngineCompressBackend final : public ICompressBackend {
public:
    explicit EngineCompressBackend(CoderCloser closeCoders)
        : closeCoders_(closeCoders ? std::move(closeCoders) : CoderCloser(CloseOffThread)) {
        jobmemory::UseIdleSetting();
    }

    int CompressVideo(const ItemFileList& row, const std::wstring& output,
                      const CompressParam& settings, IProgressHandler& progress,
                      std::wstring& errorText) override {
        const jobmemory::JobScope jobMemory;
        int result = 0;
        {
            MediaCompress compress(&progress);
            result = compress.Compress(row, output, settings);
            if (result != 0) {
                errorText = compress.GetErrorText();
            }
            // A null result means nothing was left open, and the closer is then not called.
            if (std::unique_ptr<MCOpenCoders> open = compress.TakeOpenCoders()) {
                closeCoders_(std::move(open));
            }
        }
        // The job's engine objects are gone; the free pages that the arenas
        // still hold between smaller blocks go back to the system.
        jobmemory::ReturnFreePages();
        return result;
    }

    bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                        const CompressParam& settings, IProgressHandler& progress,
                        int& result) override {
        // Only the row's path, size and frame count reach the GIF optimiser. Its return value says
        // whether it ran at all, and `result` says whether it succeeded.
        const ItemFileList::Facts facts = row.GetFacts();
        GifSource source;
        source.sourcePath = row.Text(ItemFileList::SourcePath);
        source.width = facts.width;
        source.height = facts.height;
        source.frameCount = facts.frameCount;
        return TryGifCompress(&progress, source, output, settings, &result);
    }

private:
    CoderCloser closeCoders_;
};

}  // namespace

std::shared_ptr<ICompressBackend> MakeCompressBackend(CoderCloser closeCoders) {
    return std::make_shared<EngineCompressBackend>(std::move(closeCoders));
}
