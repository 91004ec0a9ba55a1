#pragma once

// A conversion that gives an output without sound a silent track. Its own
// Init state adds an audio stream of the output format's codec when the
// input has none, fed by a 16-bit stereo 44100 Hz PCM decoder; the hook then
// slips a packet of 1024 silent samples in before every read at which the
// silence has fallen behind the input, so the track runs as long as the
// pictures. Otherwise it converts as ConvertHook does.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include "engine/av_ptr.h"
#include "engine/mc_error.h"
#include "engine/pipeline/convert_hook.h"
#include "engine/pipeline/state_init.h"

// The Init state with the silent track: as StateInit, and when the input has
// no audio stream, keepAudio is set and the output format has an audio codec,
// the track is added before the header is written, so it gets its encoder and
// audio converter like any audio stream.
class StateInitPadAudio : public StateInit {
public:
    // The description of the silence.
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    StateInitPadAudio();
    ~StateInitPadAudio() override;

    int StateHandle(StateMachine& machine) override;

    // The last StateHandle added the silent track.
    bool AddedSilentTrack() const { return added_; }

protected:
    int OpenInput(StateMachine& machine) override;

private:
    struct SourceCloser {
        void operator()(AVFormatContext* context) const { avformat_free_context(context); }
    };

    // Adds the track: decoder, encoder and output stream. Called when every
    // other stream is in place and the header is about to be written.
    int AddSilentTrack(StateMachine& machine);

    // Holds the one stream that stands for the silence as the audio input:
    // it belongs to no demuxer, and its index matches no packet read.
    std::unique_ptr<AVFormatContext, SourceCloser> source_;
    bool added_ = false;
};

class PadAudioConvertHook : public ConvertHook {
public:
    // Samples in one silent packet.
    static constexpr int kSilenceSamples = 1024;

    PadAudioConvertHook() = default;

    int StatePrepare(StateMachine& machine) override;

    int64_t nextSilencePts = 0;  // in samples of the silent track
    MCPacketPtr silencePacket;   // null unless the silent track was added
    StateInitPadAudio initState;
    AVRational silenceTimeBase{0, 1};
    MCError error;

private:
    // Runs initState in place of the machine's own Init.
    void RunInit(StateMachine& machine);
    int MakeSilencePacket(StateMachine& machine);
    // Records a failure of the hook as the run's and ends the run.
    void Fail(StateMachine& machine, int code);
};
