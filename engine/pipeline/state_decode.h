#pragma once

// State 2: hands the packet in hand to its stream's decoder (when it was just
// read, or is the empty packet of a drain) and takes one frame or subtitle
// out. Next: Convert with a frame, DeMux for more input (a packet that does
// not decode is skipped), DeCode again after a failure while draining, Flush
// once the decoder is drained.

#include "engine/pipeline/state_base.h"

class StateDeCode : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateDeCode; }

private:
    // Failures in a row while draining, after which the decoder counts as
    // drained.
    static constexpr int kMostDrainErrors = 1000;
    int drainErrors_ = 0;
};
