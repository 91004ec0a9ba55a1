/*
 * Drives StateMachine through state tables built by Script and checks which states run, in what
 * order and with what result. Each test builds a machine from an MCConvertParam, two paths and a
 * StateFactory, attaches a RecordingHook with SetHook before Run, and reads the trace vector that
 * the scripted states append their ids to. The hook is called once per transition with the machine
 * and a 0-based call index. It can rewrite nextState or call Stop, and it stores each (lastState,
 * nextState) pair in seen. Later tests cover a missing state, the Error state's record of what
 * failed, and Reset before a second Run.
 */
#include "engine/pipeline/state_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "scripted_states.h"

namespace {

using fhtest::Go;
using fhtest::RecordingHook;
using fhtest::Script;
using fhtest::ScriptedState;
using fhtest::StepOutcome;

// Init, three packets, Flush, end.
StateFactory ShortRun(std::vector<int>* trace, int* built = nullptr) {
    // Each state made from the script starts with its own packet count.
    return Script({{kStateInit, Go(kStateInit, kStateDeMux, trace)},
                   {kStateDeMux,
                    [trace, packets = 0](StateMachine&) mutable {
                        trace->push_back(kStateDeMux);
                        // The counter is captured by value in a mutable lambda, so it lives with
                        // this state: calls 1 and 2 give 1 and 2, below 3, and stay in DeMux; call
                        // 3 reaches 3 and moves to Flush. That makes three DeMux steps.
                        return StepOutcome{0, ++packets < 3 ? kStateDeMux : kStateFlush};
                    }},
                   {kStateFlush, Go(kStateFlush, kStateEnd, trace)}},
                  built);
}

// From the trace, Init is 0, DeMux is 1 and Flush is 6; End is 7 and the starting lastState is 8.
// The five steps produce six hook calls, because the last transition into End is reported too.
TEST(StateMachineRun, HookSeesEveryTransitionStartingAtErrorThenInit) {
    std::vector<int> trace;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", ShortRun(&trace));
    RecordingHook hook;
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 1, 1, 6}));
    const std::vector<std::pair<int, int>> expected{{8, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 6}, {6, 7}};
    EXPECT_EQ(hook.seen, expected);
    EXPECT_TRUE(machine.ReachedEnd());
    EXPECT_EQ(machine.error, MCError{});
}

// The hook runs after a state has chosen its successor and before that successor executes. So the
// DeMux lambda never runs, and the trace is just Init then Flush.
TEST(StateMachineRun, HookRewritesTheNextState) {
    std::vector<int> trace;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", ShortRun(&trace));
    // Skip reading altogether: straight from Init to Flush.
    RecordingHook hook([](StateMachine& m, int) {
        // This is true only on call 1, the transition out of Init. Later calls have lastState
        // Flush.
        if (m.lastState == kStateInit) m.nextState = kStateFlush;
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, (std::vector<int>{0, 6}));
}

// One Stop scenario: steps is the trace expected after Run returns, and reachedEnd is what
// ReachedEnd must report.
struct StopCase {
    const char* name;
    int stopAtCall;  // StatePrepare call (0-based) that stops the machine
    std::vector<int> steps;
    bool reachedEnd;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineStop : public ::testing::TestWithParam<StopCase> {};

// Stopping at hook call k still runs the state that call k announced, then Run returns 0. For
// example, call 2 is the pair (1,1), so the second DeMux runs and the trace is {0,1,1}. Calls 4
// and 5 both leave the full trace, and the hook is called exactly k+1 times.
TEST_P(StateMachineStop, RunsExactlyTheStepAlreadyChosen) {
    const StopCase& c = GetParam();
    std::vector<int> trace;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", ShortRun(&trace));
    RecordingHook hook([&](StateMachine& m, int call) {
        if (call == c.stopAtCall) m.Stop();
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, c.steps);
    EXPECT_EQ(hook.seen.size(), static_cast<size_t>(c.stopAtCall + 1));
    EXPECT_EQ(machine.ReachedEnd(), c.reachedEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, StateMachineStop,
                         ::testing::Values(StopCase{"BeforeInit", 0, {0}, false},
                                           StopCase{"MidStream", 2, {0, 1, 1}, false},
                                           StopCase{"BeforeFinalFlush", 4, {0, 1, 1, 1, 6}, true},
                                           StopCase{"AtEnd", 5, {0, 1, 1, 1, 6}, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Stop also aborts installed decoders and clears running. Resume clears the abort, and a second
// Run continues where the first left off. The trace is not cleared between the runs, so the
// combined trace must equal one uninterrupted run: no state is repeated or skipped.
TEST(StateMachineStop, AbortsDecodersAndResumeGoesOnWhereItStopped) {
    std::vector<int> trace;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", ShortRun(&trace));
    // A default MCDeCoderBase in the audio slot gives Stop and Resume a decoder whose abort flag
    // the test can observe.
    machine.decoders[AVMEDIA_TYPE_AUDIO] = std::make_unique<MCDeCoderBase>();
    RecordingHook hook([](StateMachine& m, int call) {
        if (call == 2) m.Stop();
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), 0);
    EXPECT_TRUE(machine.decoders[AVMEDIA_TYPE_AUDIO]->IsAborted());
    EXPECT_FALSE(machine.running);

    machine.Resume();
    EXPECT_FALSE(machine.decoders[AVMEDIA_TYPE_AUDIO]->IsAborted());
    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 1, 1, 6}));
    EXPECT_TRUE(machine.ReachedEnd());
}

// steps is the whole state table; rewriteNextTo is the id the hook writes on call 1.
struct MissingCase {
    const char* name;
    std::map<int, ScriptedState::Step> steps;
    int rewriteNextTo;  // -1: the hook leaves nextState alone
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineMissingState : public ::testing::TestWithParam<MissingCase> {};

// Run must return AVERROR(ENOSYS) and record it with place "StateMachine::Run" and a message in
// three cases. The first is a table with no Init at all. The second is Init choosing DeMux, which
// has no entry. The third is the hook rewriting the next state to 42, an id with no entry.
TEST_P(StateMachineMissingState, EndsWithARecordInsteadOfCrashing) {
    const MissingCase& c = GetParam();
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", Script(c.steps));
    RecordingHook hook([&](StateMachine& m, int call) {
        // Call 1 is the transition out of Init, after Init has already chosen DeMux.
        if (call == 1 && c.rewriteNextTo >= 0) m.nextState = c.rewriteNextTo;
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), AVERROR(ENOSYS));
    EXPECT_EQ(machine.error.code, AVERROR(ENOSYS));
    EXPECT_EQ(machine.error.where, "StateMachine::Run");
    EXPECT_FALSE(machine.error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StateMachineMissingState,
                         ::testing::Values(MissingCase{"EmptyTable", {}, -1},
                                           MissingCase{"ChosenByAState",
                                                       {{kStateInit,
                                                         [](StateMachine&) {
                                                             return StepOutcome{0, kStateDeMux};
                                                         }}},
                                                       -1},
                                           MissingCase{"UnknownIdFromTheHook",
                                                       {{kStateInit,
                                                         [](StateMachine&) {
                                                             return StepOutcome{0, kStateDeMux};
                                                         }}},
                                                       42}),
                         [](const auto& row) { return std::string(row.param.name); });

// Go's first argument is the value pushed onto the trace, so 100 shows that the installed state
// ran in place of the script's Init. The later InstallState(nullptr) leaves that state in place,
// since Run still reaches End through it.
TEST(StateMachineStates, InstalledStateReplacesTheOneWithItsId) {
    std::vector<int> trace;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", Script({}));
    machine.InstallState(std::make_unique<ScriptedState>(kStateInit, Go(100, kStateEnd, &trace)));
    machine.InstallState(nullptr);

    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, std::vector<int>{100});
}

// init is the Init step under test. hookSendsToError redirects the transition out of Init to
// Error, and code and where are the record Run must end with.
struct ErrorCase {
    const char* name;
    ScriptedState::Step init;
    bool hookSendsToError;
    int code;
    const char* where;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineErrorState : public ::testing::TestWithParam<ErrorCase> {};

// The scripted Error state only counts itself and moves to End, so every code, place and message
// checked here comes from the machine itself. An Init result of EIO becomes the code at
// "StateInit::StateHandle", and a result of 0 becomes AVERROR_UNKNOWN. An error already recorded
// with SetMCError wins over the step's result. A bare code gets "StateMachine::Run" and a message.
// A hook redirect with no failure gives AVERROR_UNKNOWN at "StateError::StateHandle".
TEST_P(StateMachineErrorState, FailedRunNeverReturnsZero) {
    const ErrorCase& c = GetParam();
    int errorSteps = 0;
    // An Error state that finds nothing to copy.
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4",
                         Script({{kStateInit, c.init},
                                 {kStateDeMux, [](StateMachine&) { return StepOutcome{}; }},
                                 {kStateError, [&](StateMachine&) {
                                      ++errorSteps;
                                      return StepOutcome{0, kStateEnd};
                                  }}}));
    RecordingHook hook([&](StateMachine& m, int call) {
        if (call == 1 && c.hookSendsToError) m.nextState = kStateError;
    });
    machine.SetHook(&hook);

    EXPECT_EQ(machine.Run(), c.code);
    // The Error state runs exactly once in every case.
    EXPECT_EQ(errorSteps, 1);
    EXPECT_EQ(machine.error.code, c.code);
    EXPECT_EQ(machine.error.where, c.where);
    EXPECT_FALSE(machine.error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateMachineErrorState,
    ::testing::Values(ErrorCase{"StepResultBecomesTheCode",
                                [](StateMachine&) {
                                    return StepOutcome{AVERROR(EIO), kStateError};
                                },
                                false, AVERROR(EIO), "StateInit::StateHandle"},
                      ErrorCase{"ZeroResultBecomesUnknown",
                                [](StateMachine&) {
                                    return StepOutcome{0, kStateError};
                                },
                                false, AVERROR_UNKNOWN, "StateInit::StateHandle"},
                      ErrorCase{"RecordedErrorWins",
                                [](StateMachine& m) {
                                    SetMCError(&m.error, AVERROR(ENOENT),
                                               "MCDeMuxerBase::InitDeMuxer");
                                    return StepOutcome{AVERROR(EIO), kStateError};
                                },
                                false, AVERROR(ENOENT), "MCDeMuxerBase::InitDeMuxer"},
                      ErrorCase{"BareCodeGetsTextAndPlace",
                                [](StateMachine& m) {
                                    m.error.code = AVERROR(EIO);
                                    return StepOutcome{AVERROR(EIO), kStateError};
                                },
                                false, AVERROR(EIO), "StateMachine::Run"},
                      ErrorCase{"SentThereByTheHook",
                                [](StateMachine&) {
                                    return StepOutcome{0, kStateDeMux};
                                },
                                true, AVERROR_UNKNOWN, "StateError::StateHandle"}),
    [](const auto& row) { return std::string(row.param.name); });

// Reset builds the states again through the factory, so built goes from 1 to 2. It puts the
// machine back at Error-then-Init with curKind -1, running set, no hook, cleared stream-copy flags
// and a zero startTime. The byte counts, the recorded error, param and srcPath survive.
TEST(StateMachineReset, RebuildsStatesAndKeepsTheRunsRecord) {
    std::vector<int> trace;
    int built = 0;
    MCConvertParam param;
    param.progressInterval = 7;
    StateMachine machine(param, "in.mp4", "out.mp4", ShortRun(&trace, &built));
    RecordingHook hook([](StateMachine& m, int call) {
        if (call == 2) m.Stop();
    });
    machine.SetHook(&hook);
    machine.Run();
    // These fields are filled after the stopped run so the assertions below can tell which ones
    // Reset clears and which it keeps.
    machine.bytesRead = 300;
    machine.inputSize = 900;
    machine.startTime = 5;
    machine.curKind = 1;
    machine.streamCopy[1] = true;
    SetMCError(&machine.error, AVERROR(EIO), "StateMux::StateHandle");

    machine.Reset();
    EXPECT_EQ(built, 2);
    EXPECT_EQ(machine.lastState, kStateError);
    EXPECT_EQ(machine.nextState, kStateInit);
    EXPECT_EQ(machine.curKind, -1);
    EXPECT_TRUE(machine.running);
    // Because the stopping hook is gone, the second Run below goes to End with no hook at all.
    EXPECT_EQ(machine.hook, nullptr);
    EXPECT_FALSE(machine.streamCopy[1]);
    EXPECT_EQ(machine.startTime, 0);
    EXPECT_EQ(machine.bytesRead, 300);
    EXPECT_EQ(machine.inputSize, 900);
    EXPECT_EQ(machine.error.code, AVERROR(EIO));
    EXPECT_EQ(machine.param.progressInterval, 7);
    EXPECT_EQ(machine.srcPath, "in.mp4");

    // The fresh states run from Init again.
    trace.clear();
    // Reset keeps the recorded error, so the test clears it itself before the second run.
    machine.error = MCError{};
    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 1, 1, 6}));
}

}  // namespace
