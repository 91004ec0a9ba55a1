#pragma once

// State 8: makes sure the machine carries the error that ended the run. A
// state that failed has recorded it already (the first one stands); when none
// did, the first component holding an error is taken: the demuxer, then the
// decoders, the encoders, the muxer, the video and the audio converter. Next:
// the end of the run.

#include "engine/pipeline/state_base.h"

class StateError : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetNextState() const override { return kStateEnd; }
    int GetStateId() const override { return kStateError; }
};
