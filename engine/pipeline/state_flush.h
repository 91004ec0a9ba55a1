#pragma once

// State 6: at the end of the input, drains every re-encoded stream in turn,
// video first: its decoder, then its converter, then its encoder. With
// nothing left it writes the trailer. Next: DeCode, Convert or EnCode of the
// kind being drained, the end of the run after the trailer, Error on a
// failure.

#include "engine/pipeline/state_base.h"

class StateFlush : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateFlush; }

private:
    // Moves on to the next kind to drain and starts its decoder's drain;
    // false when none is left.
    bool NextKind(StateMachine& machine);

    int flushKind_ = -1;
};
