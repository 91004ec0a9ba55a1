#pragma once

// Named pipes: the server end is a local socket at a path in the runtime
// folder, the client end a connection to it. The server never waits for a
// client: a write with no client connected fails at once, and a client that
// connects reads what is written after it connected. One client is served at
// a time; a later one waits until the current one has gone.

#include <string>

#include "platform/kernel_handle.h"

namespace platform {

// The server end at `path` (mode 0600), or INVALID_HANDLE_VALUE with `error`.
// With `firstInstance`, a path where another server answers gives EADDRINUSE;
// otherwise that server is replaced. Closing the handle removes the socket
// file when it is still this server's.
HANDLE CreateNamedPipeServer(const std::string& path, bool firstInstance, int* error);

// A client end connected to the server at `path`; INVALID_HANDLE_VALUE with
// `error` when no server answers. Reads wait for data like a pipe's.
HANDLE ConnectNamedPipeClient(const std::string& path, int* error);

}  // namespace platform
