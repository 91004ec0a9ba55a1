/*
 * Counts the packets of a file's best video stream by demuxing it with FFmpeg, without decoding;
 * the input is closed on every return path.
 */
#include "engine/info/frame_count.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/av_ptr.h"

int64_t MCCountVideoPackets(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return -1;
    // avformat_close_input takes a pointer to the pointer, so the deleter passes the address of
    // its own copy.
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* context) { avformat_close_input(&context); });
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return -1;
    MCPacketPtr packet(av_packet_alloc());
    if (!packet) return -1;
    int64_t count = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) ++count;
        // Unreferencing after each read lets the one packet be reused without leaking its data.
        av_packet_unref(packet.get());
    }
    // A read error mid-file also ends the loop, so a damaged file yields the packets read so far
    // rather than -1.
    return count;
}
