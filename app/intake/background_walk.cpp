#include "app/intake/background_walk.h"

#include <chrono>
#include <utility>

#include "app/output/output_walk_rule.h"
#include "base/threads/held_thread_count.h"

namespace {

// Made by the first walk, so that an ordinary exit waits for the walks
// before it destroys what was made earlier.
HeldThreadCount& Walks() {
    static HeldThreadCount count;
    return count;
}

// A stopped walk ends at its next entry, well within this; one that has not
// by then is held inside a file system that no longer answers.
constexpr std::chrono::seconds kEndWait{2};

}  // namespace

BackgroundWalk::BackgroundWalk(std::vector<std::wstring> paths, std::function<void()> news)
    : m_state(std::make_shared<State>()) {
    m_state->news = std::move(news);
    Walks().Add();
    m_thread = std::jthread(
        [state = m_state, paths = std::move(paths)](const std::stop_token& stop) mutable {
            Walk(*state, stop, paths);
            // Nothing of the walk's outlives the count.
            state.reset();
            paths.clear();
            Walks().Done();
        });
}

BackgroundWalk::~BackgroundWalk() {
    Stop();
    bool ended = false;
    {
        std::unique_lock lock(m_state->mutex);
        ended = m_state->over.wait_for(lock, kEndWait, [this] { return m_state->ended; });
    }
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

std::optional<size_t> BackgroundWalk::Question() const {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->answer) return std::nullopt;
    return m_state->question;
}

void BackgroundWalk::Answer(bool goOn) {
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->question || m_state->answer) return;
    m_state->answer = goOn;
    m_state->answered.notify_all();
}

bool BackgroundWalk::Ended() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

BackgroundWalk::Result BackgroundWalk::TakeResult() {
    const std::lock_guard lock(m_state->mutex);
    return std::move(m_state->result);
}

void BackgroundWalk::Stop() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->news = nullptr;
    }
    // The stop wakes a wait for the answer too.
    m_thread.request_stop();
}

size_t BackgroundWalk::Running() {
    return Walks().Running();
}

void BackgroundWalk::Walk(State& state, const std::stop_token& stop,
                          const std::vector<std::wstring>& paths) {
    // The record of outputs is read here too: it can be a megabyte.
    const OutputWalkRule rule = OutputWalkRule::Current();
    FolderWalk walk(
        rule, [&state, &stop](size_t found) { return Ask(state, found, stop); }, stop);
    for (const std::wstring& path : paths) walk.Add(path);
    {
        const std::lock_guard lock(state.mutex);
        state.result.stopped = walk.Stopped();
        state.result.files = std::move(walk.Files());
        state.result.refused = walk.Refused();
        state.ended = true;
        state.over.notify_all();
        if (state.news) state.news();
    }
}

bool BackgroundWalk::Ask(State& state, size_t found, const std::stop_token& stop) {
    std::unique_lock lock(state.mutex);
    state.question = found;
    if (state.news) state.news();
    state.answered.wait(lock, stop, [&state] { return state.answer.has_value(); });
    const bool goOn = state.answer.value_or(false);
    state.question.reset();
    state.answer.reset();
    return goOn;
}
