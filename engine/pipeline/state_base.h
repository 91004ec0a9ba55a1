#pragma once

// One step of a conversion. A state works on the machine's context, records
// the id of the step it wants next and returns an FFmpeg-style result.

#include <functional>
#include <map>
#include <memory>

#include "engine/pipeline/state_ids.h"

class StateMachine;

class StateBase {
public:
    virtual ~StateBase() = default;

    // Performs one step; sets the chosen next state before it returns.
    virtual int StateHandle(StateMachine& machine) = 0;
    // The id chosen by the last StateHandle.
    virtual int GetNextState() const { return chosenState; }
    // The state's own id.
    virtual int GetStateId() const = 0;

protected:
    // A state that returns without choosing sends the run to the Error state
    // rather than repeating itself.
    int chosenState = kStateError;
};

// The states of one machine by id.
using StateTable = std::map<int, std::unique_ptr<StateBase>>;
// Makes a full, fresh set of states; called at construction and by Reset.
using StateFactory = std::function<StateTable()>;
