#include "engine/info/format_sniff.h"

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr size_t kSniffBytes = 64 * 1024;
// Above FFmpeg's "retry with more data" score: a plain guess does not count.
constexpr int kMinScore = AVPROBE_SCORE_RETRY + 1;

}  // namespace

bool MCLooksLikeMedia(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"),
                                                               &std::fclose);
    if (!file) return false;
    std::vector<unsigned char> head(kSniffBytes + AVPROBE_PADDING_SIZE, 0);
    const size_t read = std::fread(head.data(), 1, kSniffBytes, file.get());
    if (read == 0) return false;
    AVProbeData probe{};
    probe.filename = "";  // the name's extension must not count
    probe.buf = head.data();
    probe.buf_size = static_cast<int>(read);
    int score = 0;
    return av_probe_input_format2(&probe, 1, &score) != nullptr && score >= kMinScore;
}
