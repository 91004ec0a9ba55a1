#pragma once

// The end of one job as the job manager reports it to its owner: a value
// copied out under the manager's lock, so nobody reads the manager's own
// records across threads.

#include <string>

struct JobEnd {
    std::wstring sourcePath;  // the ended row's source
    std::wstring errorText;   // why it failed; "" when it gave no text
    bool succeeded = false;   // ended without cancel and without failure
    bool cancelled = false;
    bool over = false;  // every registered job has ended (cancelled ends: some job counted)
};
