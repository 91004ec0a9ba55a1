#pragma once

// State 4: gives the converted frame (or subtitle) to its stream's encoder
// and takes one packet out. Next: Mux with a packet, back to Convert (DeCode
// for subtitles) for more input, Flush once the encoder is drained, Error on
// a failure.

#include "engine/pipeline/state_base.h"

class StateEnCode : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateEnCode; }
};
