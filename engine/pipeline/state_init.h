#pragma once

// State 0: opens the source and the destination, chooses which input streams
// reach the output and how (re-encoded, copied, or burned into the picture),
// opens a decoder and an encoder per re-encoded stream, writes the output
// header and builds the converters. Everything it creates belongs to the
// machine. Next: DeMux, or Error on the first failure.

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/convert_param.h"
#include "engine/pipeline/state_base.h"

class StateInit : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateInit; }

protected:
    // Opens the machine's source with its demuxer; variants of this state and
    // tests see the input here before any stream is chosen.
    virtual int OpenInput(StateMachine& machine);
    // "amv" wants one block of sound per picture: the audio stream's and
    // encoder's frame size follow the video time base.
    static void TuneAmv(StateMachine& machine);

private:
    // The effect settings as this step works on them, with what it learns of
    // the input.
    struct WorkingEffect {
        MCEffectParam effect;
        int32_t extraRotation = 0;
        std::string sourceSubtitleFile;
    };

    int OpenStreams(StateMachine& machine, WorkingEffect& work);
    // Opens one kind's output stream; 0 also when the kind is left out.
    int OpenKind(StateMachine& machine, WorkingEffect& work, int kind, int position,
                 int defaultCodec);
    int CopyStreamParameters(StateMachine& machine, int kind, AVRational timeBase);
    int OpenCoders(StateMachine& machine, int kind, AVCodecParameters* parameters,
                   AVRational timeBase, AVDictionary** options, AVRational frameRate);
    int OpenConverters(StateMachine& machine, const WorkingEffect& work);
    int OpenAnnexBFilter(StateMachine& machine);
    int WriteHeader(StateMachine& machine);
};
