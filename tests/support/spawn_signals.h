#pragma once

// Spawn attributes that start a child with the default action for the
// signals tests stop programs with: a suite run under nohup, or as a
// shell's background job, would hand on SIGHUP or SIGINT ignored, and a
// program keeps an ignored SIGHUP ignored as nohup asks.

#include <signal.h>
#include <spawn.h>

namespace fhtest {

class DefaultStopSignals {
public:
    DefaultStopSignals() {
        posix_spawnattr_init(&m_attr);
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&m_attr, &signals);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultStopSignals() { posix_spawnattr_destroy(&m_attr); }
    DefaultStopSignals(const DefaultStopSignals&) = delete;
    DefaultStopSignals& operator=(const DefaultStopSignals&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

}  // namespace fhtest
