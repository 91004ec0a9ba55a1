#pragma once

// Starting the program again after the update, and watching whether a new
// version comes up: one that ends with an error or dies within the window
// has failed; one still running at the window's end, or ended cleanly in it,
// has come up.

#include <sys/types.h>

#include <string>

namespace voup {

// Starts the program by its path, with no arguments, in a session of its
// own; its pid, or -1 when it cannot be started.
pid_t StartProgram(const std::string& program);

enum class StartFate { CameUp, Failed };

// Watches the child `pid` for `windowMs`.
StartFate WatchStart(pid_t pid, int windowMs);

}  // namespace voup
