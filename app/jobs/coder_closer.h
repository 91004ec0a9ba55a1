#pragma once

// A stopped job's decoders and encoders close on a thread of their own: the
// job ends, its row says so and its work file goes while an encoder still
// finishes the frames its threads hold. The program's exit does not wait for
// such a thread: it touches only the coders' own memory, the allocator's job
// setting and a count that is never destroyed, and what FFmpeg logs on it is
// dropped, so nothing it reaches is torn down under it.

#include <chrono>
#include <memory>

#include "engine/task_runner.h"

// Closes `coders` (may be null) off the calling thread; on this thread only
// when no thread can be started.
void CloseOffThread(std::unique_ptr<MCOpenCoders> coders);

// True once every close handed over so far has finished; false when
// `timeout` passed first.
bool WaitCodersClosed(std::chrono::milliseconds timeout);
