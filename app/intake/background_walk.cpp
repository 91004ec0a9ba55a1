#include "app/intake/background_walk.h"

#include <utility>

#include "app/output/output_walk_rule.h"

BackgroundWalk::BackgroundWalk(std::vector<std::wstring> paths, std::function<void()> news)
    : m_news(std::move(news)),
      m_thread([this, paths = std::move(paths)](std::stop_token stop) { Walk(stop, paths); }) {}

BackgroundWalk::~BackgroundWalk() {
    {
        const std::lock_guard lock(m_mutex);
        m_news = nullptr;
    }
    // The stop wakes a wait for the answer too.
    m_thread.request_stop();
    m_thread.join();
}

std::optional<size_t> BackgroundWalk::Question() const {
    const std::lock_guard lock(m_mutex);
    if (m_answer) return std::nullopt;
    return m_question;
}

void BackgroundWalk::Answer(bool goOn) {
    const std::lock_guard lock(m_mutex);
    if (!m_question || m_answer) return;
    m_answer = goOn;
    m_answered.notify_all();
}

bool BackgroundWalk::Ended() const {
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

BackgroundWalk::Result BackgroundWalk::TakeResult() {
    const std::lock_guard lock(m_mutex);
    return std::move(m_result);
}

void BackgroundWalk::Walk(const std::stop_token& stop, const std::vector<std::wstring>& paths) {
    // The record of outputs is read here too: it can be a megabyte.
    const OutputWalkRule rule = OutputWalkRule::Current();
    FolderWalk walk(
        rule, [this, &stop](size_t found) { return Ask(found, stop); }, stop);
    for (const std::wstring& path : paths) walk.Add(path);
    {
        const std::lock_guard lock(m_mutex);
        m_result.stopped = walk.Stopped();
        m_result.files = std::move(walk.Files());
        m_result.refused = walk.Refused();
        m_ended = true;
        if (m_news) m_news();
    }
}

bool BackgroundWalk::Ask(size_t found, const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    m_question = found;
    if (m_news) m_news();
    m_answered.wait(lock, stop, [this] { return m_answer.has_value(); });
    const bool goOn = m_answer.value_or(false);
    m_question.reset();
    m_answer.reset();
    return goOn;
}
