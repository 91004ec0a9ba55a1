#include "app/output/work_file_sweep.h"

#include <utility>

#include "app/output/pending_output.h"

WorkFileSweep::WorkFileSweep(SweepFolder sweep) : sweep_(std::move(sweep)) {
    if (!sweep_) sweep_ = RemoveStaleWorkFiles;
}

void WorkFileSweep::Sweep(const std::wstring& dir) {
    std::once_flag* flag = nullptr;
    {
        const std::lock_guard lock(mutex_);
        flag = &swept_[dir];
    }
    // Jobs into other folders do not wait for this one.
    std::call_once(*flag, [&] { sweep_(dir); });
}
