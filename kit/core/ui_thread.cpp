/*
 * Stores the UI thread's id in an atomic and compares the calling thread with it; while no id is
 * set, every thread matches.
 */
#include "kit/core/ui_thread.h"

#include <atomic>
#include <thread>

namespace kit {

namespace {

std::atomic<std::thread::id> g_uiThread{};

}  // namespace

void MarkUiThread() {
    g_uiThread.store(std::this_thread::get_id());
}

bool IsUiThread() {
    const std::thread::id ui = g_uiThread.load();
    return ui == std::thread::id() || ui == std::this_thread::get_id();
}

}  // namespace kit
