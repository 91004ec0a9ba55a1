/*
 * Checks MCFilterChain, which builds filtergraph text one filter at a time and keeps a per-label
 * balance: each input label adds one and each output label subtracts one. Finish compares those
 * balances with the graph's outer inputs and outputs, returns 0 or AVERROR(EINVAL), and writes a
 * description either way, leaving the built text unchanged. Splice inserts a finished chain under
 * new outer labels, and QuoteFilterValue and EscapeFilterPath are run against FFmpeg's own graph
 * and option parsers. The AddFilter cases check the text format, the Finish cases check balance
 * results, and the splice cases check label renaming and that a refused splice changes nothing.
 */
#include "engine/filter_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "engine/av_ptr.h"

namespace {

using Labels = std::vector<std::string>;

struct AddCase {
    const char* name;
    Labels in;
    std::string filter;
    // Written as key=value pairs joined by ':' in the given order; an empty key writes the value
    // alone.
    MCFilterChain::Options options;
    Labels out;
    // The exact text expected from one AddFilter call, ending with ';'.
    std::string text;
};

void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class AddFilterText : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddFilterText, WritesOneFilterAndCountsLabels) {
    const AddCase& c = GetParam();
    MCFilterChain chain;
    chain.AddFilter(c.in, c.filter, c.options, c.out);
    EXPECT_EQ(chain.text, c.text);
    for (const std::string& label : c.in) {
        // Uses operator[], which inserts a missing label with 0, so an uncounted label fails
        // rather than crashing.
        EXPECT_EQ(chain.balance[label], 1) << label;
    }
    for (const std::string& label : c.out) {
        // Output labels are counted as -1.
        EXPECT_EQ(chain.balance[label], -1) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddFilterText,
    ::testing::Values(
        AddCase{"crop",
                {"in"},
                "crop",
                {{"w", "640"}, {"h", "360"}, {"x", "0"}, {"y", "0"}},
                {"crop0"},
                "[in]crop=w=640:h=360:x=0:y=0[crop0];"},
        AddCase{"no_options", {"in"}, "yadif", {}, {"yadif0"}, "[in]yadif[yadif0];"},
        AddCase{"empty_key",
                {"in"},
                "setpts",
                {{"", "2.000000*PTS"}},
                {"setpts0"},
                "[in]setpts=2.000000*PTS[setpts0];"},
        AddCase{"two_in_one_out",
                {"main", "logo"},
                "overlay",
                {{"x", "0"}, {"y", "0"}},
                {"o"},
                "[main][logo]overlay=x=0:y=0[o];"},
        AddCase{"no_input", {}, "movie", {{"filename", "a"}}, {"m"}, "movie=filename=a[m];"},
        AddCase{"two_out", {"in"}, "split", {}, {"a", "b"}, "[in]split[a][b];"}),
    [](const auto& param) { return std::string(param.param.name); });

struct FinishCase {
    const char* name;
    std::vector<AddCase> filters;
    Labels graphIn;
    Labels graphOut;
    // 0 for balanced, AVERROR(EINVAL) otherwise.
    int result;
    // The text Finish reports, which is the chain text without its final ';'.
    std::string description;
};

void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.name;
}

class FinishChain : public ::testing::TestWithParam<FinishCase> {};

TEST_P(FinishChain, ChecksBalanceAndAlwaysGivesText) {
    const FinishCase& c = GetParam();
    MCFilterChain chain;
    for (const AddCase& f : c.filters) {
        chain.AddFilter(f.in, f.filter, f.options, f.out);
    }
    const std::string textBefore = chain.text;
    // Seeded with a non-empty value so the empty case proves Finish overwrites it with "".
    std::string description = "stale";
    EXPECT_EQ(chain.Finish(c.graphIn, c.graphOut, &description), c.result);
    EXPECT_EQ(description, c.description);
    // Finish only reports; it never edits the built text.
    EXPECT_EQ(chain.text, textBefore);
    // With filters added, Finish records the outer labels it was given.
    if (!c.filters.empty()) {
        EXPECT_EQ(chain.inputs, c.graphIn);
        EXPECT_EQ(chain.outputs, c.graphOut);
    } else {
        // With no filters, the given labels are not recorded, even though the result is 0.
        EXPECT_TRUE(chain.inputs.empty());
        EXPECT_TRUE(chain.outputs.empty());
    }
}

// Reused filters whose labels link yadif0 into scale; only in, filter, options and out are read
// from these.
const AddCase kYadif{"", {"in"}, "yadif", {}, {"yadif0"}, ""};
const AddCase kScale{"", {"yadif0"}, "scale", {{"w", "2"}, {"h", "2"}}, {"scale1"}, ""};
// Reads yadif0 a second time, which raises its balance to +1.
const AddCase kScaleAgain{"", {"yadif0"}, "scale", {{"w", "4"}, {"h", "4"}}, {"scale2"}, ""};

// Balances traced: balanced gives in +1, yadif0 -1 +1 = 0, scale1 -1, matching outer input in and
// output scale1. label_read_twice leaves yadif0 at +1, and output_never_read names yadif0, whose
// balance is 0, as an output while scale1 sits at -1; both are expected to fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishChain,
    ::testing::Values(
        FinishCase{"empty", {}, {"in"}, {"out"}, 0, ""},
        FinishCase{"balanced",
                   {kYadif, kScale},
                   {"in"},
                   {"scale1"},
                   0,
                   "[in]yadif[yadif0];[yadif0]scale=w=2:h=2[scale1]"},
        FinishCase{"label_read_twice",
                   {kYadif, kScale, kScaleAgain},
                   {"in"},
                   {"scale2"},
                   AVERROR(EINVAL),
                   "[in]yadif[yadif0];[yadif0]scale=w=2:h=2[scale1];[yadif0]scale=w=4:h=4[scale2]"},
        FinishCase{"output_never_read",
                   {kYadif, kScale},
                   {"in"},
                   {"yadif0"},
                   AVERROR(EINVAL),
                   "[in]yadif[yadif0];[yadif0]scale=w=2:h=2[scale1]"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FilterChainSplice, RenamesOpenLabelsAndLeavesInnerOnesOut) {
    MCFilterChain user;
    // mid is an inner label, written by hflip and read by vflip, so its balance in the user chain
    // is 0.
    user.AddFilter({"a"}, "hflip", {}, {"mid"});
    user.AddFilter({"mid"}, "vflip", {}, {"b"});
    // The user chain must be finished before splicing so its outer labels a and b are recorded.
    ASSERT_EQ(user.Finish({"a"}, {"b"}, nullptr), 0);

    MCFilterChain chain;
    chain.AddFilter({"in"}, "yadif", {}, {"yadif0"});
    // Its outer input a becomes yadif0 and its output b becomes makerout; inner labels keep their
    // names.
    ASSERT_TRUE(chain.Splice({"yadif0"}, user, {"makerout"}));
    EXPECT_EQ(chain.text, "[in]yadif[yadif0];[yadif0]hflip[mid];[mid]vflip[makerout];");
    // count, not operator[], so the check does not insert the label it looks for.
    EXPECT_EQ(chain.balance.count("mid"), 0u);
    std::string description;
    // After the splice the whole chain balances with in and makerout as its ends.
    EXPECT_EQ(chain.Finish({"in"}, {"makerout"}, &description), 0);
}

TEST(FilterChainSplice, RefusesMismatchedLabelCountsOrEmptyText) {
    MCFilterChain user;
    user.AddFilter({"a"}, "hflip", {}, {"b"});
    ASSERT_EQ(user.Finish({"a"}, {"b"}, nullptr), 0);

    MCFilterChain chain;
    chain.AddFilter({"in"}, "yadif", {}, {"y"});
    // A copy taken before the failed calls, so the final comparison proves no refused splice
    // changed the chain.
    const MCFilterChain before = chain;
    // Two new inputs against the user chain's one outer input.
    EXPECT_FALSE(chain.Splice({"y", "z"}, user, {"o"}));
    EXPECT_FALSE(chain.Splice({"y"}, user, {}));
    // A default chain has no text and no recorded labels.
    EXPECT_FALSE(chain.Splice({"y"}, MCFilterChain{}, {"o"}));
    EXPECT_EQ(chain, before);
}

TEST(FilterChainSplice, LabelsWithPatternCharactersAreReplacedLiterally) {
    MCFilterChain user;
    user.AddFilter({"a.b+"}, "hflip", {}, {"c(d)"});
    user.AddFilter({"axb"}, "vflip", {}, {"e"});  // would match a regex "a.b"
    ASSERT_EQ(user.Finish({"a.b+", "axb"}, {"c(d)", "e"}, nullptr), 0);
    MCFilterChain chain;
    // The chain starts empty, so its text is only the renamed user filters.
    ASSERT_TRUE(chain.Splice({"x", "y"}, user, {"p", "q"}));
    EXPECT_EQ(chain.text, "[x]hflip[p];[y]vflip[q];");
}

TEST(FilterChainAddBalance, StartsAtZeroAndReturnsTheCount) {
    MCFilterChain chain;
    // A missing label starts at 0, so adding 2 returns 2.
    EXPECT_EQ(chain.AddBalance("x", 2), 2);
    // The returned value is a reference into the balance: 2 - 3 = -1, then += 5 stores 4.
    chain.AddBalance("x", -3) += 5;
    EXPECT_EQ(chain.balance["x"], 4);
}

// Values that would end an option, a filter or the chain, or be cut at the
// edges, if they were not escaped completely.
struct Hostile {
    const char* name;
    const char* value;
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

const Hostile kHostileValues[] = {
    {"plain", "plain.png"},
    {"drive_and_backslashes", "C:\\logo\\a.png"},
    {"apostrophe_and_space", "/tmp/it's here.png"},
    {"graph_separators", "/tmp/a,b;c[d]e.png"},
    {"option_separators", "/tmp/x=y:z.srt"},
    {"blank_edges", " lead and trail "},
    {"chinese", "/tmp/中文 名字.ass"},
    {"escapes_and_quotes", "\\'\\''"},
    {"filter_text", "[in]null[out];movie=x"},
    {"everything", "a'b:c\\d=e,f;g[h]i"},
};

class HostileValue : public ::testing::TestWithParam<Hostile> {};

// Reads an option back as text after FFmpeg has parsed it; "<missing>" marks a failed lookup and
// equals none of the test values.
std::string OptionOf(AVFilterContext* filter, const char* name) {
    uint8_t* value = nullptr;
    if (av_opt_get(filter, name, AV_OPT_SEARCH_CHILDREN, &value) < 0) {
        return "<missing>";
    }
    // av_opt_get allocates the string, so it is copied and then released with av_free.
    std::string text(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

TEST_P(HostileValue, QuotedValueSurvivesTheGraphParserWhole) {
    const std::string value = GetParam().value;
    MCFilterGraphPtr graph(avfilter_graph_alloc());
    // The quoted value is followed by another option, so a quote that ended early would corrupt
    // direct=1 as well as the value.
    std::string text =
        "[in]metadata=mode=add:key=k:value=" + QuoteFilterValue(value) + ":direct=1[out]";
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    ASSERT_GE(avfilter_graph_parse2(graph.get(), text.c_str(), &inputs, &outputs), 0) << text;
    // Takes ownership of the open input and output lists the parser returned for the unconnected
    // labels.
    MCFilterInOutPtr in(inputs);
    MCFilterInOutPtr out(outputs);
    ASSERT_EQ(graph->nb_filters, 1u) << text;  // nothing injected
    EXPECT_EQ(OptionOf(graph->filters[0], "value"), value);
    EXPECT_EQ(OptionOf(graph->filters[0], "direct"), "true");  // later options still apply
}

TEST_P(HostileValue, EscapedPathSurvivesTheOptionParserWhole) {
    const std::string value = GetParam().value;
    MCFilterGraphPtr graph(avfilter_graph_alloc());
    // Positional options: mode, key, value. An unescaped '=' would turn the
    // front of the value into an option name.
    std::string args = "add:k:" + EscapeFilterPath(value);
    AVFilterContext* filter = nullptr;
    ASSERT_GE(avfilter_graph_create_filter(&filter, avfilter_get_by_name("metadata"), "m",
                                           args.c_str(), nullptr, graph.get()),
              0)
        << args;
    // The parsed value must equal the raw input byte for byte, including spaces at the edges.
    EXPECT_EQ(OptionOf(filter, "value"), value);
}

INSTANTIATE_TEST_SUITE_P(Values, HostileValue, ::testing::ValuesIn(kHostileValues),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
