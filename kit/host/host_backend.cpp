/*
 * Keeps the installed host backend in one global pointer; SetHostBackend swaps it and returns the
 * previous one.
 */
#include "kit/host/host_backend.h"

#include <utility>

namespace kit {

namespace {

IHostBackend* g_backend = nullptr;

}  // namespace

IHostBackend* SetHostBackend(IHostBackend* backend) {
    return std::exchange(g_backend, backend);
}

IHostBackend* GetHostBackend() {
    return g_backend;
}

}  // namespace kit
