#include "app/jobs/compress_backend.h"

#include "app/gif/gif_compress.h"
#include "app/jobs/media_compress.h"

namespace {

class EngineCompressBackend final : public ICompressBackend {
public:
    int CompressVideo(const ItemFileList& row, const std::wstring& output,
                      const CompressParam& settings, IProgressHandler& progress,
                      std::wstring& errorText) override
    {
        MediaCompress compress(&progress);
        const int result = compress.Compress(row, output, settings);
        if (result != 0) {
            errorText = compress.GetErrorText();
        }
        return result;
    }

    bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                        const CompressParam& settings, IProgressHandler& progress,
                        int& result) override
    {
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

std::shared_ptr<ICompressBackend> MakeCompressBackend()
{
    return std::make_shared<EngineCompressBackend>();
}
