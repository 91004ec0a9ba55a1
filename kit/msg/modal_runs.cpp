/*
 * Keeps one process-wide list of registered modal runs, innermost last, and the code the UI was
 * ended with. A run joins the list when constructed, unless the UI has already ended, and leaves
 * it when destroyed. EndModalRuns records the code once, pops the runs innermost first, calls each
 * end callback, then posts the quit request.
 */
#include "kit/msg/modal_runs.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "kit/msg/message_loop.h"

namespace kit {

namespace {

struct ModalRuns {
    std::vector<SModalRun*> open;  // innermost last
    std::optional<int> endCode;
};

ModalRuns& Runs() {
    static ModalRuns runs;
    return runs;
}

}  // namespace

SModalRun::SModalRun(std::function<void()> end) : m_end(std::move(end)) {
    ModalRuns& runs = Runs();
    if (runs.endCode) {
        m_refused = true;
        return;
    }
    runs.open.push_back(this);
}

SModalRun::~SModalRun() {
    auto& open = Runs().open;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void EndModalRuns(int code) {
    ModalRuns& runs = Runs();
    if (runs.endCode) return;
    runs.endCode = code;
    // An end may close a run above it too (a picker's own message box): each
    // is looked up again.
    while (!runs.open.empty()) {
        SModalRun* run = runs.open.back();
        // The run leaves the list before its end is called, so a run that the callback destroys
        // finds nothing left to erase.
        runs.open.pop_back();
        if (std::function<void()> end = std::exchange(run->m_end, nullptr)) end();
    }
    PostQuitMessage(code);
}

bool ModalRunsEnded() {
    return Runs().endCode.has_value();
}

int ModalRunsEndCode() {
    return Runs().endCode.value_or(0);
}

void AllowModalRunsAgain() {
    Runs().endCode.reset();
}

}  // namespace kit
