#pragma once

// A progress listener that keeps every report it gets, for tests of the
// engine's progress plumbing.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pipeline/progress_handler.h"

namespace fhtest {

enum class Side { kWrite, kRead };

struct Report {
    Side side;
    std::wstring path;
    int64_t done;
    int64_t total;

    bool operator==(const Report&) const = default;
};

class RecordingListener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) override {
        reports.push_back({Side::kRead, path, done, total});
        return answer;
    }
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
        reports.push_back({Side::kWrite, path, done, total});
        return answer;
    }
    void OnMergeStep(int, int) override {}

    // The reports of one side, in order.
    std::vector<Report> Of(Side side) const {
        std::vector<Report> picked;
        for (const Report& r : reports) {
            if (r.side == side) picked.push_back(r);
        }
        return picked;
    }

    bool answer = false;  // what every report answers: true asks for a stop
    std::vector<Report> reports;
};

}  // namespace fhtest
