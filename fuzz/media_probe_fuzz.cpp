// What the program learns of a file through FFmpeg: whether it looks like
// media, its packets counted, and the media information record, on any bytes
// held in an anonymous file. The MediaInfo library's fallbacks are left out:
// Debian's libmediainfo 23.04 never returns from MediaInfo_Open on some
// crafted FLV files of a few kilobytes (findings/libmediainfo_open_hang.flv),
// which would end every run here.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/info/format_sniff.h"
#include "engine/info/frame_count.h"
#include "engine/info/media_info_reader.h"
#include "engine/io/media_info_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    const int fd = memfd_create("fuzz-media", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    MCLooksLikeMedia(path);
    MCCountVideoPackets(path);
    {
        static const MediaInfoLib absent("libmediainfo-absent.so");
        MCMediaInfoReader reader;
        reader.SetMediaInfoLib(absent);
        reader.Open(path.c_str());
    }
    close(fd);
    return 0;
}
