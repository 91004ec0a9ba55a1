/*
 * Keeps one process-wide debug sink in an atomic pointer that starts at a standard-error writer.
 * SetDebugSink swaps it, with null meaning the default, and DebugOutput forwards each text to
 * whichever sink is current.
 */
#include "base/system/debug_sink.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/utf.h"

namespace ShareCode {
namespace {

class StderrSink final : public IDebugSink {
public:
    void Write(std::wstring_view text) override {
        // One call per text keeps lines from different threads whole.
        const std::string bytes = platform::WideToUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    }
};

StderrSink g_stderrSink;
std::atomic<IDebugSink*> g_sink{&g_stderrSink};

}  // namespace

IDebugSink* SetDebugSink(IDebugSink* sink) {
    return g_sink.exchange(sink != nullptr ? sink : &g_stderrSink);
}

void DebugOutput(std::wstring_view text) {
    // The sink is loaded once per call, so a swap during a write only affects later calls.
    g_sink.load()->Write(text);
}

bool DebugOutputIsStderr() {
    return g_sink.load() == &g_stderrSink;
}

}  // namespace ShareCode
