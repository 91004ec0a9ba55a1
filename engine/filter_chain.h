#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A filter-graph description under construction. balance counts, per link
// label, uses as a filter input minus uses as a filter output, so a finished
// chain with a dangling or twice-read label can be refused. An empty balance
// means no filter was added.
struct MCFilterChain {
    std::map<std::string, int32_t> balance;
    std::string text;                  // every filter ends with ';'
    std::vector<std::string> inputs;   // open input labels of a finished chain
    std::vector<std::string> outputs;  // open output labels of a finished chain

    bool operator==(const MCFilterChain&) const = default;
};
