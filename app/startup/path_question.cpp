#include "app/startup/path_question.h"

#include "base/threads/held_thread_count.h"

namespace {

// Made by the first question, so that an ordinary exit waits for the
// questions before it destroys what was made earlier.
HeldThreadCount& Questions() {
    static HeldThreadCount count;
    return count;
}

}  // namespace

HeldQuestion::HeldQuestion(std::function<void()> ask, std::function<void()> news)
    : m_state(std::make_shared<State>()) {
    m_state->news = std::move(news);
    Questions().Add();
    m_thread = std::thread([state = m_state, ask = std::move(ask)]() mutable {
        ask();
        {
            const std::lock_guard lock(state->mutex);
            state->answered = true;
            state->changed.notify_all();
            if (state->news) state->news();
        }
        // Nothing of the question's outlives the count.
        ask = nullptr;
        state.reset();
        Questions().Done();
    });
}

HeldQuestion::~HeldQuestion() {
    bool answered = false;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->news = nullptr;
        answered = m_state->answered;
    }
    if (answered) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

bool HeldQuestion::Answered() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->answered;
}

bool HeldQuestion::WaitAnswered(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [this] { return m_state->answered; });
}

size_t HeldQuestion::Running() {
    return Questions().Running();
}
