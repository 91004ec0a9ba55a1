#pragma once

// At start, the work files a killed run left in the program's own output
// folders go: the configured output folder and its product-named
// sub-folder. Those another live copy holds stay.

#include "app/settings/out_param_manager.h"

void RemoveLeftoverWorkFiles(const OutParamManager& settings);
