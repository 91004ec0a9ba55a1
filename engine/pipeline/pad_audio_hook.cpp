/*
 * Gives a conversion whose input has no sound a silent audio track, in two parts that cooperate
 * through the state machine. StateInitPadAudio swaps in a muxer whose WriteHead first calls
 * AddSilentTrack once. That call builds a stream that no demuxer owns, described as PCM, and opens
 * a decoder for it, an encoder for the output codec and an output stream, then installs them in
 * the machine's audio slots. PadAudioConvertHook runs that Init in place of the machine's own and
 * makes one silent packet sized to the decoder's format. Before each read it checks whether the
 * silence lags the last read DTS, and if so feeds a copy of that packet to DeCode, advancing
 * nextSilencePts by 1024 samples.
 */
#include "engine/pipeline/pad_audio_hook.h"

#include <functional>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "engine/codec/decoder.h"
#include "engine/codec/encoder.h"
#include "engine/codec/stream_helpers.h"
#include "engine/codec/stream_parameters.h"
#include "engine/io/muxer.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

// Tags recorded with each error, telling which step failed.
constexpr const char* kWhereInit = "StateInitPadAudio::StateHandle";
constexpr const char* kWherePrepare = "PadAudioConvertHook::StatePrepare";

// A muxer that lets its owner add a last stream right before the header is
// written: the silent track needs to know every other stream first.
class SilentTrackMuxer final : public MCMuxerBase {
public:
    explicit SilentTrackMuxer(std::function<int()> beforeHeader)
        : beforeHeader_(std::move(beforeHeader)) {}

    // owned holds the options while the callback runs; Release hands them to the base WriteHead.
    int WriteHead(AVDictionary* options) override {
        MCDictionary owned(options);
        if (beforeHeader_) {
            // A moved-from std::function is not guaranteed empty, so it is cleared explicitly; a
            // second WriteHead then goes straight to the base.
            const std::function<int()> addTrack = std::move(beforeHeader_);
            beforeHeader_ = nullptr;
            const int result = addTrack();
            // On failure the header is not written and the code is kept in this muxer's error.
            if (result < 0) {
                SetMCError(&error, result, kWhereInit);
                return result;
            }
        }
        return MCMuxerBase::WriteHead(owned.Release());
    }

private:
    std::function<int()> beforeHeader_;  // called once
};

// 16-bit stereo PCM at 44100 Hz.
void DescribeSilence(AVCodecParameters* parameters) {
    // Worked numbers: block_align is 2 channels times 2 bytes, which is 4; bit_rate is 44100 × 2 ×
    // 16 = 1,411,200.
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
    parameters->format = AV_SAMPLE_FMT_S16;
    parameters->sample_rate = StateInitPadAudio::kSampleRate;
    // Releases any layout already held before the default stereo layout is written over it.
    av_channel_layout_uninit(&parameters->ch_layout);
    av_channel_layout_default(&parameters->ch_layout, StateInitPadAudio::kChannels);
    parameters->bits_per_coded_sample = 16;
    parameters->block_align = StateInitPadAudio::kChannels * 2;
    parameters->bit_rate =
        int64_t{StateInitPadAudio::kSampleRate} * StateInitPadAudio::kChannels * 16;
}

}  // namespace

StateInitPadAudio::StateInitPadAudio() = default;
StateInitPadAudio::~StateInitPadAudio() = default;

// Cleared on every run, so AddedSilentTrack speaks only of this run.
int StateInitPadAudio::StateHandle(StateMachine& machine) {
    added_ = false;
    return StateInit::StateHandle(machine);
}

// The swap happens before the base opens the input. The lambda captures this and machine by
// reference, so both must still exist when the muxer writes its header.
int StateInitPadAudio::OpenInput(StateMachine& machine) {
    machine.muxer =
        std::make_unique<SilentTrackMuxer>([this, &machine] { return AddSilentTrack(machine); });
    return StateInit::OpenInput(machine);
}

int StateInitPadAudio::AddSilentTrack(StateMachine& machine) {
    const MCConvertParam& param = machine.param;
    MCMuxerBase& muxer = *machine.muxer;
    // No track when the input already has audio or keepAudio is off; 0 means success without a
    // track.
    if (machine.inStreams[AVMEDIA_TYPE_AUDIO] != nullptr || !param.keepAudio) return 0;
    int videoCodec = 0;
    int audioCodec = 0;
    int textCodec = 0;
    int bitmapCodec = 0;
    muxer.GetDefaultCodecs(&videoCodec, &audioCodec, &textCodec, &bitmapCodec);
    if (audioCodec == 0) return 0;  // the format takes no sound
    // An audio codec chosen in the parameters wins over the format's default.
    const int codecId =
        param.codecIds[AVMEDIA_TYPE_AUDIO] != 0 ? param.codecIds[AVMEDIA_TYPE_AUDIO] : audioCodec;
    if (avcodec_find_encoder(static_cast<AVCodecID>(codecId)) == nullptr) {
        return RecordStateFailure(machine, nullptr, AVERROR_ENCODER_NOT_FOUND, kWhereInit);
    }

    // A fresh context on each call; reset frees the one from an earlier run through SourceCloser.
    source_.reset(avformat_alloc_context());
    AVStream* silence = source_ ? avformat_new_stream(source_.get(), nullptr) : nullptr;
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    if (silence == nullptr || !parameters) {
        return RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kWhereInit);
    }
    DescribeSilence(silence->codecpar);
    // One tick per sample, so the silent packets' pts count samples.
    silence->time_base = AVRational{1, kSampleRate};
    silence->start_time = 0;
    // No packet read from the input carries this index.
    silence->index = -1;

    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = static_cast<AVCodecID>(codecId);
    AVRational timeBase{0, 1};
    MCDictionary options;
    // The silent PCM description is passed as the source side, and the encoder's parameters, time
    // base and options come back.
    int result = BuildAudioParameters(param, parameters.get(), silence->codecpar, &timeBase,
                                      options.Address());
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhereInit);
    const int index = muxer.AddStream(parameters.get(), &timeBase);
    if (index < 0) return RecordStateFailure(machine, &muxer.error, index, kWhereInit);
    AVStream* out = muxer.FormatContext()->streams[index];

    // References into the machine's slots, so each make_unique installs the codec directly; a
    // later failure leaves it there.
    std::unique_ptr<MCDeCoderBase>& decoder = machine.decoders[AVMEDIA_TYPE_AUDIO];
    decoder = std::make_unique<MCDeCoderBase>();
    result = decoder->InitDeCoder(silence->codecpar, silence->time_base, nullptr);
    if (result != 0) return RecordStateFailure(machine, &decoder->error, result, kWhereInit);

    std::unique_ptr<MCEnCoderBase>& encoder = machine.encoders[AVMEDIA_TYPE_AUDIO];
    encoder = std::make_unique<MCEnCoderBase>();
    // Formats that keep codec headers in the container need the encoder to emit them globally.
    if ((muxer.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        av_dict_set(options.Address(), "flags", "+global_header", AV_DICT_APPEND);
    }
    result = encoder->InitEnCoder(parameters.get(), timeBase, options.Address(),
                                  decoder->CodecContext());
    if (result != 0) return RecordStateFailure(machine, &encoder->error, result, kWhereInit);
    // The output stream takes the opened encoder's parameters before the header is written.
    result = SetStreamFromEncoder(out, encoder->CodecContext());
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhereInit);

    // These are set only after every step succeeded, so on any failure above inStreams audio stays
    // null.
    machine.inStreams[AVMEDIA_TYPE_AUDIO] = silence;
    machine.outStreams[AVMEDIA_TYPE_AUDIO] = out;
    machine.streamCopy[AVMEDIA_TYPE_AUDIO] = false;
    // The Init state tuned "amv" before this track existed.
    TuneAmv(machine);
    // Set only on full success; RunInit makes a silent packet only when this is true.
    added_ = true;
    return 0;
}

int PadAudioConvertHook::StatePrepare(StateMachine& machine) {
    // The Init step is taken over here, so the machine's own Init state is skipped.
    if (machine.nextState == kStateInit) {
        RunInit(machine);
        return 0;
    }
    // At the end of a failed run, the hook's error is copied only when the machine recorded none
    // of its own.
    if (machine.lastState == kStateError && machine.nextState == kStateEnd) {
        // A failure of the hook is the run's failure.
        if (machine.error.code == 0 && error.code != 0) machine.error = error;
        return 0;
    }

    // The base hook goes first. Silence is considered only before a read, once a silent packet
    // exists and while the run is going.
    ConvertHook::StatePrepare(machine);
    if (machine.nextState != kStateDeMux || !silencePacket || !machine.running) return 0;
    // The two clocks compared: lastReadDts is in microseconds and silenceTimeBase is 1/44100. For
    // example, 1,000,000 µs is 44100 samples; with nextSilencePts at 43008 a packet is inserted.
    // One packet is inserted per read step until the silence passes the input.
    const int64_t readPosition = av_rescale_q(machine.lastReadDts, AV_TIME_BASE_Q, silenceTimeBase);
    if (readPosition < nextSilencePts) return 0;

    // The silence has fallen behind the input: the next step decodes a
    // silent packet instead of reading.
    AVPacket* packet = machine.packet.get();
    // av_packet_ref expects a blank destination, so whatever the last read left is dropped first.
    av_packet_unref(packet);
    const int result = av_packet_ref(packet, silencePacket.get());
    if (result < 0) {
        Fail(machine, result);
        return 0;
    }
    // The copy is stamped at the silent track's own sample position.
    packet->pts = nextSilencePts;
    packet->dts = nextSilencePts;
    nextSilencePts += kSilenceSamples;
    // The step now looks as if DeMux had just run, so DeCode sends this packet; the real read
    // waits for the next DeMux.
    machine.curKind = AVMEDIA_TYPE_AUDIO;
    machine.lastState = kStateDeMux;
    machine.nextState = kStateDeCode;
    return 0;
}

void PadAudioConvertHook::RunInit(StateMachine& machine) {
    const int result = initState.StateHandle(machine);
    // The machine's own Init never runs.
    machine.lastState = initState.GetStateId();
    machine.nextState = initState.GetNextState();
    // Only the hook's error is set here; the machine follows the next state Init chose, and
    // StatePrepare copies the error when the run ends after Error.
    if (result < 0) {
        SetMCError(&error, result, kWherePrepare);
        return;
    }
    // A track added by this run needs its packet before any read can require silence.
    if (initState.AddedSilentTrack() && machine.decoders[AVMEDIA_TYPE_AUDIO]) {
        const int made = MakeSilencePacket(machine);
        if (made < 0) {
            Fail(machine, made);
            return;
        }
    }
    // The base hook also sees the step that follows Init.
    ConvertHook::StatePrepare(machine);
}

int PadAudioConvertHook::MakeSilencePacket(StateMachine& machine) {
    const AVCodecContext* decoder = machine.decoders[AVMEDIA_TYPE_AUDIO]->CodecContext();
    // The sample rate sets the packet time base and must be positive.
    if (decoder == nullptr || decoder->sample_rate <= 0) return AVERROR(EINVAL);
    silenceTimeBase = AVRational{1, decoder->sample_rate};
    const int channels = decoder->ch_layout.nb_channels;
    // Planar samples need one pointer per channel, and planes has only AV_NUM_DATA_POINTERS
    // entries.
    if (av_sample_fmt_is_planar(decoder->sample_fmt) && channels > AV_NUM_DATA_POINTERS) {
        return AVERROR(EINVAL);
    }
    // With alignment 1, 16-bit stereo gives 1024 × 2 × 2 = 4096 bytes.
    const int size =
        av_samples_get_buffer_size(nullptr, channels, kSilenceSamples, decoder->sample_fmt, 1);
    if (size < 0) return size;

    MCPacketPtr packet(av_packet_alloc());
    if (!packet) return AVERROR(ENOMEM);
    int result = av_new_packet(packet.get(), size);
    if (result < 0) return result;
    uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    // Points planes into the packet's own buffer, one plane per channel for planar formats.
    result = av_samples_fill_arrays(planes, nullptr, packet->data, channels, kSilenceSamples,
                                    decoder->sample_fmt, 1);
    if (result < 0) return result;
    // Writes the sample format's silence value, which need not be zero bytes.
    result = av_samples_set_silence(planes, 0, kSilenceSamples, channels, decoder->sample_fmt);
    if (result < 0) return result;
    // 1024 ticks of 1/sample_rate, matching the step added to nextSilencePts.
    packet->duration = kSilenceSamples;
    packet->pts = 0;
    packet->dts = 0;
    // This is the silent stream's index, -1, so it matches no packet the demuxer reads.
    packet->stream_index = machine.inStreams[AVMEDIA_TYPE_AUDIO]->index;
    // The packet's pts and dts are rewritten on every copy in StatePrepare; the 0 set here is
    // never used for insertion.
    silencePacket = std::move(packet);
    return 0;
}

// The error goes both to the hook and to the machine, and the run moves to Error at once.
void PadAudioConvertHook::Fail(StateMachine& machine, int code) {
    SetMCError(&error, code, kWherePrepare);
    RecordStateFailure(machine, &error, code, kWherePrepare);
    machine.nextState = kStateError;
}
