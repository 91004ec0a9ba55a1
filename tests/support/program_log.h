#pragma once

// What a run of the program wrote into its own log files: its progress
// lines go there, not to the terminal.

#include <string>

namespace fhtest {

// Every log file under DATA_HOME/FHVideoCompressor/log/, in name order,
// one after another; empty when there is none.
std::string ProgramLogText(const std::string& dataHome);

}  // namespace fhtest
