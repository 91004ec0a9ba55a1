#pragma once

// The engine's front for a file's facts, one of its two (engine/task_runner.h
// is the other): outside the engine, code includes only these.
// MCMediaInfoReader and the MCMediaInfo it returns; whether bytes look like
// media; the pictures a file holds and its first one; the import of video
// platforms' download caches into ordinary media files.

#include "engine/cache_import/vo_video_analy.h"
#include "engine/info/format_sniff.h"
#include "engine/info/frame_count.h"
#include "engine/info/media_info.h"
#include "engine/info/media_info_reader.h"
#include "engine/mc_rational.h"
#include "engine/video/first_picture.h"
