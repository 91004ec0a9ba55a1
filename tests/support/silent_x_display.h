#pragma once

// An X display on loopback TCP ("127.0.0.1:N") that takes connections and
// never answers them, for the bounds on waiting for a display.

#include <string>

#include "platform/unique_fd.h"

namespace fhtest {

class SilentXDisplay {
public:
    // Tries display numbers from `firstNumber` on (a hundred of them), so
    // that tests running at once take different ones.
    explicit SilentXDisplay(int firstNumber);
    // Empty when no port was free.
    const std::string& Name() const { return m_name; }

private:
    platform::UniqueFd m_fd{-1};
    std::string m_name;
};

}  // namespace fhtest
