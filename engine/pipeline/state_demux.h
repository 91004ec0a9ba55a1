#pragma once

// State 1: reads one packet and decides where it goes: to the decoder, to the
// muxer for a copied stream, or nowhere. With shiftToZero set it moves the
// timestamps so the output starts at 0 and smooths out jumps of the input's
// timeline. Next: DeCode, Mux, DeMux again, Flush at the end of the input,
// or Error when reading cannot go on.

#include <array>
#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "engine/convert_param.h"
#include "engine/pipeline/state_base.h"

class StateDeMux : public StateBase {
public:
    int StateHandle(StateMachine& machine) override;
    int GetStateId() const override { return kStateDeMux; }

private:
    void ShiftTimestamps(StateMachine& machine, AVPacket* packet, int kind);
    void RepairJumps(StateMachine& machine, AVPacket* packet, int kind);

    // Microseconds, per stream kind.
    std::array<int64_t, kMCStreamKinds> lastPts_{};
    std::array<int64_t, kMCStreamKinds> lastDts_{};
    std::array<int64_t, kMCStreamKinds> nextDts_{};
    bool tsOffsetSet_ = false;
    int64_t tsOffset_ = 0;  // microseconds
    int coverMode_ = -1;    // -1 until the first step
};
