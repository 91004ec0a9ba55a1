#pragma once

// State 5: writes the packet in hand to the output: through the Annex B
// filter when a copied H.264/HEVC stream needs it, in the output stream's
// time base, and as the cover picture of outputs that carry one. Next:
// DeMux after a copied packet, EnCode after an encoded one, Error when the
// write fails.

#include "engine/pipeline/state_base.h"

class StateMux : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateMux; }
};
