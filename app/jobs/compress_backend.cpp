#include "app/jobs/compress_backend.h"

#include <malloc.h>

#include <mutex>

#include "app/gif/gif_compress.h"
#include "app/jobs/media_compress.h"

namespace {

// glibc's own starting value of the threshold.
constexpr int kOwnMappingBytes = 128 * 1024;

// Blocks from this size on (pictures, encoder frame pools) get mappings of
// their own, which go back to the system the moment they are freed. Left to
// itself the allocator raises the threshold to the largest block freed so far;
// a job's pictures then land in the arenas of the engine's threads, each of
// which keeps up to twice that at its top, out of malloc_trim's reach, and the
// process grows from job to job.
void KeepLargeBlocksMapped() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
}

class EngineCompressBackend final : public ICompressBackend {
public:
    EngineCompressBackend() { KeepLargeBlocksMapped(); }

    int CompressVideo(const ItemFileList& row, const std::wstring& output,
                      const CompressParam& settings, IProgressHandler& progress,
                      std::wstring& errorText) override {
        int result = 0;
        {
            MediaCompress compress(&progress);
            result = compress.Compress(row, output, settings);
            if (result != 0) {
                errorText = compress.GetErrorText();
            }
        }
        // The job's engine objects are gone; the free pages that the arenas
        // still hold between smaller blocks go back to the system.
        malloc_trim(0);
        return result;
    }

    bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                        const CompressParam& settings, IProgressHandler& progress,
                        int& result) override {
        const ItemFileList::Facts facts = row.GetFacts();
        GifSource source;
        source.sourcePath = row.Text(ItemFileList::SourcePath);
        source.width = facts.width;
        source.height = facts.height;
        source.frameCount = facts.frameCount;
        return TryGifCompress(&progress, source, output, settings, &result);
    }
};

}  // namespace

std::shared_ptr<ICompressBackend> MakeCompressBackend() {
    return std::make_shared<EngineCompressBackend>();
}
