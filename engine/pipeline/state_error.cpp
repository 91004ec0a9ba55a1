#include "engine/pipeline/state_error.h"

#include "engine/pipeline/state_machine.h"

namespace {

// Copies the record when it holds an error.
bool Take(MCError& target, const MCError& record) {
    if (record.message.empty()) return false;
    target = record;
    return true;
}

template <typename Component>
bool TakeFrom(MCError& target, const Component& component) {
    return component && Take(target, component->error);
}

template <typename Components>
bool TakeFirst(MCError& target, const Components& components) {
    for (const auto& component : components) {
        if (TakeFrom(target, component)) return true;
    }
    return false;
}

}  // namespace

int StateError::StateHandle(StateMachine& machine) {
    chosenState = kStateEnd;
    MCError& error = machine.error;
    if (error.code != 0) return 0;
    // Nothing was recorded where the run failed: the first component holding
    // an error stands in.
    (void)(TakeFrom(error, machine.demuxer) || TakeFirst(error, machine.decoders) ||
           TakeFirst(error, machine.encoders) || TakeFrom(error, machine.muxer) ||
           TakeFrom(error, machine.videoConverter) || TakeFrom(error, machine.audioConverter));
    return 0;
}
