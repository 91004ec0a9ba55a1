#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A filter-graph description under construction. balance counts, per link
// label, uses as a filter input minus uses as a filter output, so a finished
// chain with a dangling or twice-read label can be refused. An empty balance
// means no filter was added.
struct MCFilterChain {
    using Options = std::vector<std::pair<std::string, std::string>>;

    std::map<std::string, int32_t> balance;
    std::string text;                  // every filter ends with ';'
    std::vector<std::string> inputs;   // open input labels of a finished chain
    std::vector<std::string> outputs;  // open output labels of a finished chain

    bool operator==(const MCFilterChain&) const = default;

    // Appends "[in]...name=k=v:...[out]...;". An option with an empty key
    // writes only its value. Keys and values are written as they stand: a
    // value from outside (a path, a text) must come through QuoteFilterValue.
    void AddFilter(const std::vector<std::string>& in, const std::string& name,
                   const Options& options, const std::vector<std::string>& out);

    // Closes the chain: graphInputs are the labels the graph feeds in,
    // graphOutputs those it takes out. description receives text without its
    // final ';' (empty, with result 0, for a chain without filters). Result 0,
    // or AVERROR(EINVAL) when a label is left dangling or read twice; the
    // description is produced either way. Call once per chain.
    int Finish(const std::vector<std::string>& graphInputs,
               const std::vector<std::string>& graphOutputs, std::string* description);
    int FinishSingle(const std::vector<std::string>& graphInputs, const std::string& graphOutput,
                     std::string* description);

    // Appends a finished chain, its open labels renamed to the given ones.
    // False (nothing changed) unless the label counts match and other has text.
    bool Splice(const std::vector<std::string>& newInputs, const MCFilterChain& other,
                const std::vector<std::string>& newOutputs);

    int32_t& AddBalance(const std::string& label, int32_t amount);
};

// A value (a path, a free text) as one option value inside a description
// that goes through avfilter_graph_parse: quoted for the option parser, then
// escaped for the graph parser, so no character of the value can end the
// option, the filter or the chain.
std::string QuoteFilterValue(std::string_view value);

// A path as the argument text of a filter created directly (option parser
// only): every character the option parser treats specially is escaped.
std::string EscapeFilterPath(std::string_view path);
