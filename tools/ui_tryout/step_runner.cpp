#include "tools/ui_tryout/step_runner.h"

#include "kit/menu/smenu_ex_popup.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace tryout {

StepRunner::~StepRunner() {
    if (GetHwnd()) DestroyWindow();
}

void StepRunner::Add(std::string name, Where where, StepFn step, std::chrono::seconds patience) {
    m_steps.push_back({std::move(name), where, std::move(step), patience});
}

void StepRunner::Start() {
    if (!GetHwnd()) CreateNative();
    SetTimer(kTickTimer, kTickMs);
}

std::string StepRunner::CurrentStep() const {
    if (!m_failedStep.empty()) return m_failedStep;
    return m_steps.empty() ? std::string() : m_steps.front().name;
}

void StepRunner::Fail(const std::string& why) {
    if (!m_failure.empty()) return;
    m_failedStep = m_steps.empty() ? std::string("end") : m_steps.front().name;
    m_failure = "step " + m_failedStep + ": " + why;
}

bool StepRunner::CanRun(const Step& step) const {
    kit::SMessageLoop* current = kit::SMessageLoop::GetCurrent();
    if (step.where == Where::AnyLoop) {
        // Not inside a step's own event processing: only in a loop it started.
        return m_running.empty() || current != m_running.back();
    }
    return m_running.empty() && current == m_mainLoop && kit::CMgrDlgRecall::Instance().IsEmpty() &&
           kit::GetOpenMenuWindows().empty();
}

void StepRunner::RunFront() {
    if (m_steps.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!m_steps.front().tried) {
        m_steps.front().tried = true;
        m_steps.front().firstTry = now;
    }
    if (!CanRun(m_steps.front())) {
        const Step& front = m_steps.front();
        if (front.patience != kUnbounded && now - front.firstTry > front.patience) {
            std::string why = "the window did not become free";
            if (m_describeFront) why += ": " + m_describeFront();
            Fail(why);
        }
        return;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    const auto waited = std::chrono::duration_cast<Waited>(now - step.firstTry);
    m_running.push_back(kit::SMessageLoop::GetCurrent());
    const StepResult result = step.fn(waited);
    m_running.pop_back();

    const bool outOfPatience = step.patience != kUnbounded &&
                               std::chrono::steady_clock::now() - step.firstTry > step.patience;
    if (result.kind == StepResult::Kind::Done) return;
    // Back in front, whatever the answer, so that a failure names it.
    m_steps.push_front(std::move(step));
    if (result.kind == StepResult::Kind::Fail) {
        Fail(result.why);
    } else if (outOfPatience) {
        Fail("nothing happened within " + std::to_string(m_steps.front().patience.count()) + " s");
    }
}

void StepRunner::EndAfterFailure() {
    // A declined dialog ends its own loop; the next tick looks again.
    if (m_decline && m_decline()) return;
    kit::SMessageLoop* loop = kit::SMessageLoop::GetCurrent();
    if (!loop) return;
    if (loop == m_mainLoop && !m_woundUp) {
        m_woundUp = true;
        if (m_windUp) m_windUp();
    }
    // Ends the loop in front; the next tick ends the one around it.
    loop->Quit(-2);
}

kit::BOOL StepRunner::ProcessWindowMessage(kit::HWND, kit::UINT msg, kit::WPARAM, kit::LPARAM,
                                           kit::LRESULT& result, kit::DWORD) {
    result = 0;
    if (msg == kit::WM_TIMER) {
        if (Failed()) {
            EndAfterFailure();
        } else if (m_steps.empty()) {
            KillTimer(kTickTimer);
        } else if (!m_stepPosted) {
            // Steps run from a posted message: a timer does not tick again
            // while its own tick is being handled, and a step may run a
            // dialog's loop for a long time.
            m_stepPosted = PostMessage(kRunStep) != kit::FALSE;
        }
        return kit::TRUE;
    }
    if (msg == kRunStep) {
        m_stepPosted = false;
        if (!Failed()) RunFront();
        return kit::TRUE;
    }
    return kit::FALSE;
}

}  // namespace tryout
