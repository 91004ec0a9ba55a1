#pragma once

// What the hooks that switch a machine to other inputs, ranges or windows
// share, and with them the Init steps that choose an input's streams: time
// arithmetic that never wraps, the time bases of the pipeline, choosing input
// streams, opening a new input under a running machine, draining its
// decoders and restarting the converters.

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

class MCBaseCodec;
class MCDeMuxerBase;
class StateMachine;
struct MCConvertParam;

// Seek tries per position and the pause between two of them.
inline constexpr int kInputSeekAttempts = 10;
inline constexpr int kInputSeekRetryMs = 100;

// Sums and differences with open ends (INT64_MAX) or unknown times stay at
// the limits instead of wrapping.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

// Rescales with rounding to nearest; unset and limit values pass unchanged,
// and so does every value when a time base is not positive.
int64_t RescaleTime(int64_t ts, AVRational from, AVRational to);

// Time base of the kind's encoder; {0, 1} without one.
AVRational EncoderTimeBase(const StateMachine& machine, int kind);
// One picture of the video encoder, in its time base; at least 1.
int64_t VideoFramePeriod(const StateMachine& machine);
// Microseconds of the decoded frame or subtitle in hand; INT64_MIN when it
// has none.
int64_t DecodedTime(const StateMachine& machine, int kind);
// Container duration of the open input in microseconds; 0 when unknown.
int64_t InputDuration(const StateMachine& machine);

// Forgets the current input: its demuxer, decoders and input streams, and
// the packet, frame and subtitle in hand. Encoders, converters and the
// output stay.
void DropInput(StateMachine& machine);

// Opens path as the machine's input with a demuxer bound to its stop,
// measures its size and gives the read step a fresh timeline (the new input
// is shifted to start at 0 on its own). On failure the machine
// is sent to the Error state with the demuxer's record; the result is 0 or
// that error.
int OpenNextInput(StateMachine& machine, const std::string& path, const char* where);

// The parameters keep the kind's streams (keepVideo, keepAudio, keepSubtitle).
bool KeepsKind(const MCConvertParam& param, int kind);

// The demuxer's own choice of stream for the kind; -1 when it has none.
int BestStreamIndex(const MCDeMuxerBase& demuxer, int kind);

// The input stream of the kind at index, or null when the index names no
// stream of that kind (which would feed, say, audio packets to a video
// decoder).
AVStream* InputStreamOfKind(const StateMachine& machine, int index, int kind);

// The input stream of the kind the demuxer chose, or null.
AVStream* BestInputStream(const StateMachine& machine, int kind);

// Opens the decoder of inStreams[kind] (video also gets its frame rate, as
// the Init state gives it). On failure the machine is sent to the Error
// state; the result is 0 or the error.
int OpenInputDecoder(StateMachine& machine, int kind, const char* where);

// Opens the decoder of every kind (video, audio, subtitles) that has an input
// stream, an output stream and an encoder, each video and audio one followed
// by restart(kind) to set its converter going on the new input. 0, or the
// first failure (one of OpenInputDecoder, or restart's own).
int OpenInputDecoders(StateMachine& machine, const char* where,
                      const std::function<int(int kind)>& restart);

// Restarts the picture converter on the current decoder: its frame grid goes
// on from start (video encoder time base; -1 keeps it where it is). Nothing
// happens without a converter, a video decoder or a video encoder. 0, or the
// converter's failure recorded for where.
int RestartVideoConverter(StateMachine& machine, int64_t start, const char* where);

// Restarts the sound converter on the current decoder, expecting the next
// input sample at startPts (the decoder's samples), and switches gap filling
// on for the first frame after the switch; KindToEncode puts back what the
// parameters ask for after it. Nothing happens without a converter, an audio
// decoder or an audio encoder. 0, or the converter's failure recorded for
// where.
int RestartAudioConverter(StateMachine& machine, int64_t startPts, const char* where);

// Follows RestartAudioConverter with the same startPts. A negative one means
// the input's sound starts that many samples late: the gap is filled with
// silence right away, also when it is shorter than the gaps the converter
// fills by itself (a lead of MCAudioConvertBase::kMaxGapSeconds or more gets
// none). 0, or the failure recorded for where.
int SendLeadSilence(StateMachine& machine, int64_t startPts, const char* where);

// Called after the Convert state: the kind of the frame or subtitle in hand
// when it goes on to the encoder, else -1. After a sound frame, gap filling
// goes back to what the parameters ask for.
int KindToEncode(StateMachine& machine);

// Drops the converted frame or subtitle of the kind in hand instead of
// encoding it, and goes back for the converter's next frame (the decoder's
// next subtitle).
void DropConverted(StateMachine& machine, int kind);

// The next kind after kind (video, then audio) whose decoder feeds an
// encoder; AVMEDIA_TYPE_SUBTITLE or more once none is left. At the end of an
// input the hooks drain these decoders one after the other.
int NextDrainKind(const StateMachine& machine, int kind);

// Sends the machine to drain kind's decoder: an empty packet of its stream
// makes the Decode state flush it.
void DrainDecoder(StateMachine& machine, int kind);

// Seeks the demuxer to target (microseconds; toStart: to the key frame at or
// before it) in up to kInputSeekAttempts tries; a stop of runner (may be
// null) ends the tries early. A failed try before the one that worked leaves
// no error on the demuxer. False when every try failed or a stop cut them
// short.
bool SeekInput(MCDeMuxerBase& demuxer, int64_t target, bool toStart, const MCBaseCodec* runner);

// The container's start time (0 when unknown), lowered to the start of
// every input stream that has a decoder; an unknown stream start counts as 0.
// Microseconds.
int64_t EarliestStart(const StateMachine& machine);
