#pragma once

// The journey's steps, played one after another from a timer inside
// whatever loop runs, the way a person acts on whatever window is in front:
// a step that clicks a button opening a dialog stays in that click while the
// dialog's loop runs, and the steps after it play inside that loop.
//
// A step answers Done, Wait (asked again at the next tick) or Fail. A step
// for the main window runs only once every dialog, menu and step before it
// has ended and the main loop runs again; any other step runs in the loop in
// front, but never inside a step's own event processing. A step that waits
// longer than its patience fails. After a failure the dialogs in front are
// turned down the way a person declines them, a loop nothing declines is
// ended, the innermost first, and once the main loop is in front again the
// wind-up runs before that loop ends too: the run ends instead of hanging,
// and never by answering a question with its default.
//
//   StepRunner runner(app.GetMsgLoop());
//   runner.Add("close", Where::MainWindow, [&](auto) { ...; return StepResult::Done(); });
//   runner.Start();
//   app.Run(main.GetHwnd());
//   if (runner.Failed()) ... runner.Failure() ...

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/msg/message_loop.h"
#include "kit/msg/native_wnd.h"

namespace tryout {

struct StepResult {
    enum class Kind { Done, Wait, Fail } kind = Kind::Done;
    std::string why;  // with Fail

    static StepResult Done() { return {Kind::Done, {}}; }
    static StepResult Wait() { return {Kind::Wait, {}}; }
    static StepResult Fail(std::string why) { return {Kind::Fail, std::move(why)}; }
};

enum class Where { MainWindow, AnyLoop };

// How long a step has been waiting, from its first try.
using Waited = std::chrono::milliseconds;
using StepFn = std::function<StepResult(Waited)>;

class StepRunner : public kit::SNativeWnd {
public:
    // Patience of a step unless it is added with another.
    static constexpr std::chrono::seconds kDefaultPatience{60};
    // A patience of zero waits as long as it takes.
    static constexpr std::chrono::seconds kUnbounded{0};

    explicit StepRunner(kit::SMessageLoop* mainLoop) : m_mainLoop(mainLoop) {}
    ~StepRunner() override;

    void Add(std::string name, Where where, StepFn step,
             std::chrono::seconds patience = kDefaultPatience);
    void Start();

    // Every step was done.
    bool Finished() const { return m_steps.empty() && m_failure.empty(); }
    bool Failed() const { return !m_failure.empty(); }
    // "step NAME: why" of the first failure.
    const std::string& Failure() const { return m_failure; }
    // Whether the loop running now is the main loop (no dialog's or menu's).
    bool InMainLoop() const { return kit::SMessageLoop::GetCurrent() == m_mainLoop; }
    // The step that is tried now, or the one that failed; empty when all are done.
    std::string CurrentStep() const;
    // What stands in front of the main window, for the failure of a step
    // that waited for it too long.
    void SetDescriber(std::function<std::string()> describe) {
        m_describeFront = std::move(describe);
    }
    // Fails the step in front (from outside the steps: the window went away).
    void Fail(const std::string& why);
    // After a failure, at every tick: `decline` turns down what stands in
    // front and answers whether it did (then its loop is left to end by
    // itself); `windUp` runs once in the main loop, before it ends.
    void SetFailureHandling(std::function<bool()> decline, std::function<void()> windUp) {
        m_decline = std::move(decline);
        m_windUp = std::move(windUp);
    }

    kit::BOOL ProcessWindowMessage(kit::HWND, kit::UINT msg, kit::WPARAM, kit::LPARAM,
                                   kit::LRESULT& result, kit::DWORD) override;

private:
    struct Step {
        std::string name;
        Where where;
        StepFn fn;
        std::chrono::seconds patience;
        std::chrono::steady_clock::time_point firstTry{};
        bool tried = false;
    };

    bool CanRun(const Step& step) const;
    void RunFront();
    void EndAfterFailure();

    kit::SMessageLoop* m_mainLoop;
    std::deque<Step> m_steps;
    // The loop each running step started in, outermost first.
    std::vector<kit::SMessageLoop*> m_running;
    std::function<std::string()> m_describeFront;
    std::function<bool()> m_decline;
    std::function<void()> m_windUp;
    bool m_woundUp = false;
    std::string m_failure;
    std::string m_failedStep;
    bool m_stepPosted = false;
    static constexpr kit::UINT kRunStep = kit::WM_USER + 1;
    static constexpr kit::UINT_PTR kTickTimer = 1;
    static constexpr kit::UINT kTickMs = 10;
};

}  // namespace tryout
