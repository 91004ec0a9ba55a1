/*
 * Runs the output-folder question on a jthread that shares a State with the object through a
 * shared_ptr, so the thread can outlive its owner. The thread stores the answer and errno under
 * the lock and calls news. It cleans leftover work files only when there is no error and no stop
 * request, then marks itself ended. The destructor clears news, requests a stop, and joins or
 * detaches depending on that flag. A process-wide HeldThreadCount counts the threads still
 * running.
 */
#include "app/startup/output_folder_check.h"

#include <utility>

#include "app/settings/out_param_manager.h"
#include "app/startup/leftover_work_files.h"
#include "base/threads/held_thread_count.h"

namespace {

// Made by the first check, so that an ordinary exit waits for the checks
// before it destroys what was made earlier.
HeldThreadCount& Checks() {
    static HeldThreadCount count;
    return count;
}

}  // namespace

OutputFolderCheck::OutputFolderCheck(std::wstring stored, std::function<void()> news)
    : m_stored(std::move(stored)), m_state(std::make_shared<State>()) {
    m_state->news = std::move(news);
    // Counted before the thread starts, so Running() cannot miss it.
    Checks().Add();
    m_thread =
        std::jthread([state = m_state, stored = m_stored](const std::stop_token& stop) mutable {
            Check(*state, stop, stored);
            // Nothing of the check's outlives the count.
            state.reset();
            stored.clear();
            Checks().Done();
        });
}

OutputFolderCheck::~OutputFolderCheck() {
    bool ended = false;
    {
        const std::lock_guard lock(m_state->mutex);
        // Cleared under the lock, so from here on the thread can no longer call into the owner.
        m_state->news = nullptr;
        ended = m_state->ended;
    }
    m_thread.request_stop();
    // A thread that has set ended has only its last release steps left, so the join is short.
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

std::optional<std::wstring> OutputFolderCheck::Answer() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->answer;
}

int OutputFolderCheck::Error() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

size_t OutputFolderCheck::Running() {
    return Checks().Running();
}

void OutputFolderCheck::Check(State& state, const std::stop_token& stop,
                              const std::wstring& stored) {
    int error = 0;
    const std::wstring folder = OutParamManager::CheckedOutputDir(stored, &error);
    {
        const std::lock_guard lock(state.mutex);
        state.answer = folder;
        state.error = error;
        if (state.news) state.news();
    }
    // A folder kept after an error is not cleaned, since asking it again could hang.
    if (!stop.stop_requested() && error == 0) RemoveLeftoverWorkFiles(folder);
    const std::lock_guard lock(state.mutex);
    state.ended = true;
}
