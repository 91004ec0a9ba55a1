#pragma once

// The preferences as the main window opens them (caption menu command 7):
// the dialog over the registry's owner; on OK the values are written to
// "config.ini" at once and the job count goes to `setMissionLimit`, the
// caller's way to the job manager. Returns the dialog's result (1 OK, 2
// cancel, 8 close, 100 recalled); only 1 changes anything. UI thread only.

#include <cstdint>
#include <functional>

#include "app/settings/out_param_manager.h"
#include "kit/core/winshim.h"

kit::INT_PTR EditCommonSet(OutParamManager& settings,
                           const std::function<void(int32_t)>& setMissionLimit);
