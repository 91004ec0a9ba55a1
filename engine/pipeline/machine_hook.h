#pragma once

// Steers a state machine: sees the context before every step and may rewrite
// lastState and nextState, report progress or stop the machine.

class StateMachine;

class IStateMachineHook {
public:
    virtual ~IStateMachineHook() = default;

    // Called before every step; the result is ignored.
    virtual int StatePrepare(StateMachine& machine) = 0;
};
