#pragma once

// Which folders a walk for new sources leaves out: the program's own output
// folders. Those are the product-named folders met on the way (outputs next
// to their sources) and the folder the settings write outputs into, wherever
// the walk meets it (the walked folder itself included). Without it every
// walk of a folder that holds the outputs would take them as sources again.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "app/settings/out_param_manager.h"

class OutputWalkRule {
public:
    // Product-named folders only.
    OutputWalkRule() = default;
    // Also the output folder of `settings` as it is now, unless outputs go
    // next to their sources (then their folders are the product-named ones,
    // or the sources' own).
    explicit OutputWalkRule(const OutParamManager& settings);

    // The folder the walk started from: skipped only when it is the output
    // folder (a product-named folder chosen by hand is walked).
    bool SkipsStart(const std::filesystem::path& folder) const;
    // A folder met inside the walk.
    bool SkipsFolder(const std::filesystem::path& folder) const;

private:
    bool IsOutputFolder(const std::filesystem::path& folder) const;

    // The output folder's identity: links and spellings of its path lead to
    // the same folder.
    std::optional<std::pair<dev_t, ino_t>> m_output;
};
