#include "engine/pipeline/state_failure.h"

extern "C" {
#include <libavutil/error.h>
}

#include "engine/pipeline/state_machine.h"

int RecordStateFailure(StateMachine& machine, const MCError* component, int result,
                       const char* where) {
    if (machine.error.code != 0) return machine.error.code;
    const int code = result < 0 ? result : AVERROR_UNKNOWN;
    // A component keeps its last record; an older one (a read error that was
    // skipped) must not stand in for this failure.
    if (component != nullptr && component->code == code && !component->message.empty()) {
        machine.error = *component;
    } else {
        SetMCError(&machine.error, code, where);
    }
    return code;
}
