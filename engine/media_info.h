#pragma once

// Entry point for reading a media file's facts: MCMediaInfoReader and the
// MCMediaInfo record it returns.

#include "engine/info/media_info.h"
#include "engine/info/media_info_reader.h"
#include "engine/mc_rational.h"
