#pragma once

// Test doubles for the state loop: states whose step is a lambda, a factory
// that makes a fresh set of them per machine, and a hook that records what it
// saw before every step.

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/state_base.h"
#include "engine/pipeline/state_machine.h"

namespace fhtest {

struct StepOutcome {
    int result = 0;
    int next = kStateEnd;
};

class ScriptedState final : public StateBase {
public:
    using Step = std::function<StepOutcome(StateMachine&)>;

    ScriptedState(int id, Step step) : id_(id), step_(std::move(step)) {}

    int StateHandle(StateMachine& machine) override {
        const StepOutcome outcome = step_(machine);
        chosenState = outcome.next;
        return outcome.result;
    }
    int GetStateId() const override { return id_; }

private:
    int id_;
    Step step_;
};

// Every call makes new states from the same steps; `built` counts the calls.
inline StateFactory Script(std::map<int, ScriptedState::Step> steps, int* built = nullptr) {
    return [steps = std::move(steps), built] {
        if (built != nullptr) ++*built;
        StateTable table;
        for (const auto& [id, step] : steps) table[id] = std::make_unique<ScriptedState>(id, step);
        return table;
    };
}

// A step that appends its state id to a trace and goes on to `next`.
inline ScriptedState::Step Go(int id, int next, std::vector<int>* trace) {
    return [id, next, trace](StateMachine&) {
        trace->push_back(id);
        return StepOutcome{0, next};
    };
}

class RecordingHook final : public IStateMachineHook {
public:
    using Action = std::function<void(StateMachine&, int call)>;

    explicit RecordingHook(Action action = {}) : action_(std::move(action)) {}

    int StatePrepare(StateMachine& machine) override {
        seen.emplace_back(machine.lastState, machine.nextState);
        if (action_) action_(machine, static_cast<int>(seen.size()) - 1);
        return 0;
    }

    std::vector<std::pair<int, int>> seen;  // (lastState, nextState) per call

private:
    Action action_;
};

}  // namespace fhtest
