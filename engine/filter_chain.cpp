/*
 * Builds FFmpeg filter-graph description text for MCFilterChain and escapes outside values for it.
 * AddFilter and Splice append filter text and adjust the per-label balance. Finish then counts the
 * graph's own inputs and outputs against that balance, checks that every label nets to zero, and
 * records the open labels so that a later Splice can rename them. QuoteFilterValue and
 * EscapeFilterPath both rely on BackslashEscape and differ only in which characters they escape.
 */
#include "engine/filter_chain.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Literal replacement of every occurrence; labels may hold any character.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so with an empty replacement the loop below
    // would never advance.
    if (from.empty()) {
        return text;
    }
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moving past the inserted text keeps a replacement that contains the pattern from being
        // matched again, as when "[a]" becomes "[[a]]".
        pos += to.size();
    }
    return text;
}

std::string Bracketed(const std::string& label) {
    return "[" + label + "]";
}

// Backslash before every character of specials (FFmpeg's av_get_token rules).
std::string BackslashEscape(std::string_view text, std::string_view specials) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (specials.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

void MCFilterChain::AddFilter(const std::vector<std::string>& in, const std::string& name,
                              const Options& options, const std::vector<std::string>& out) {
    std::string filter;
    filter.reserve(1024);
    for (const std::string& label : in) {
        // A read counts +1 and a write counts -1, so a label written by one filter and read by
        // another nets to 0.
        AddBalance(label, 1);
        filter += Bracketed(label);
    }
    for (const std::string& label : out) {
        AddBalance(label, -1);
    }
    filter += name;
    if (!options.empty()) {
        filter += '=';
        for (const auto& [key, value] : options) {
            if (!key.empty()) {
                filter += key;
                filter += '=';
            }
            filter += value;
            filter += ':';
        }
        // Drops the ':' after the last option, so {{"w","640"},{"","1"}} gives "=w=640:1".
        filter.pop_back();
    }
    for (const std::string& label : out) {
        filter += Bracketed(label);
    }
    text += filter;
    text += ';';
}

int MCFilterChain::Finish(const std::vector<std::string>& graphInputs,
                          const std::vector<std::string>& graphOutputs, std::string* description) {
    // No label was ever counted, so there is nothing to check: the description is empty and the
    // result is 0.
    if (balance.empty()) {
        if (description) {
            description->clear();
        }
        inputs.clear();
        outputs.clear();
        return 0;
    }
    // The graph feeds its inputs (-1) and takes its outputs (+1). Take "[in]scale[out];": in is +1
    // and out is -1, and Finish({"in"},{"out"}) brings both to 0. A listed label that no filter
    // uses stays at ±1 and fails.
    for (const std::string& label : graphInputs) {
        AddBalance(label, -1);
    }
    for (const std::string& label : graphOutputs) {
        AddBalance(label, 1);
    }
    int result = 0;
    for (const auto& [label, count] : balance) {
        if (count != 0) {
            result = AVERROR(EINVAL);
            break;
        }
    }
    if (description) {
        *description = text.empty() ? std::string() : text.substr(0, text.size() - 1);
    }
    // These are recorded even when the result is an error, because Splice renames exactly these
    // labels.
    inputs = graphInputs;
    outputs = graphOutputs;
    return result;
}

int MCFilterChain::FinishSingle(const std::vector<std::string>& graphInputs,
                                const std::string& graphOutput, std::string* description) {
    return Finish(graphInputs, {graphOutput}, description);
}

bool MCFilterChain::Splice(const std::vector<std::string>& newInputs, const MCFilterChain& other,
                           const std::vector<std::string>& newOutputs) {
    // Mismatched counts would leave some open labels of other without a new name.
    if (newInputs.size() != other.inputs.size() || newOutputs.size() != other.outputs.size() ||
        other.text.empty()) {
        return false;
    }
    std::string spliced = other.text;
    for (size_t i = 0; i < newInputs.size(); ++i) {
        spliced =
            ReplaceAll(std::move(spliced), Bracketed(other.inputs[i]), Bracketed(newInputs[i]));
        // New inputs become reads and new outputs become writes in this chain, mirroring how
        // Finish counted them in other. Labels internal to other are never added to this balance.
        AddBalance(newInputs[i], 1);
    }
    for (size_t i = 0; i < newOutputs.size(); ++i) {
        spliced =
            ReplaceAll(std::move(spliced), Bracketed(other.outputs[i]), Bracketed(newOutputs[i]));
        AddBalance(newOutputs[i], -1);
    }
    text += spliced;
    return true;
}

int32_t& MCFilterChain::AddBalance(const std::string& label, int32_t amount) {
    // operator[] creates a new label at 0, so every label ever touched stays in balance even when
    // it nets to zero.
    int32_t& count = balance[label];
    count += amount;
    return count;
}

std::string QuoteFilterValue(std::string_view value) {
    // Option level: inside quotes everything is literal except the quote
    // itself, which is closed, escaped and reopened.
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') {
            // Closes the quote, adds an escaped quote, then reopens, so it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    // Graph level: the parser removes one layer of quotes and escapes from a
    // filter's argument text, and '[', ']', ',' and ';' end it.
    return BackslashEscape(quoted, "\\'[],;");
}

std::string EscapeFilterPath(std::string_view path) {
    // '=' too: an unescaped '=' would turn the front of the path into an
    // option name. Whitespace, because leading and trailing blanks are cut.
    return BackslashEscape(path, "\\':= \t\r\n");
}
