#pragma once

// What a walk for new sources leaves out: the program's own outputs. Those
// are the files of the record of written outputs (output_record.h), wherever
// they lie, and the product-named folders met on the way. A folder is never
// left out for being the output folder: users add the folder their outputs
// go into (or one holding it) for the sources in it, and the record tells
// the outputs there from the sources.

#include <filesystem>
#include <utility>

#include "app/output/output_record.h"

class OutputWalkRule {
public:
    // Product-named folders only.
    OutputWalkRule() = default;
    // Also the files of `written`.
    explicit OutputWalkRule(OutputRecord written) : m_written(std::move(written)) {}
    // The program's rule: the record of the data folder as it is now.
    static OutputWalkRule Current() { return OutputWalkRule(LoadWrittenOutputs()); }

    // A folder met inside the walk (the folder the walk starts from is
    // always walked: a product-named folder chosen by hand is).
    bool SkipsFolder(const std::filesystem::path& folder) const;
    // A file met inside the walk (links followed).
    bool SkipsFile(const std::filesystem::path& file) const;

private:
    OutputRecord m_written;
};
