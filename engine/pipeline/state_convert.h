#pragma once

// State 3: passes a decoded frame through its kind's converter (the picture
// filter graph or the resampler) and takes one frame for the encoder out.
// Subtitles pass straight on. Next: EnCode with a frame, DeCode for more
// input, Flush once the converter is drained, Error on a failure.

#include "engine/pipeline/state_base.h"

class StateConvert : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateConvert; }

private:
    // The converter was told the input ended: it can only give out what it
    // holds.
    bool draining_ = false;
};
