#pragma once

// A row's own compression record: the session's settings with the row's
// target video bit rate and its estimated output size.

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"

// bitrate = the source's video kbit/s × compresslevel / 100; sizetext = the
// audio and target bit rates over the exact duration, "" when the duration
// is unknown (the source's size is shown instead).
CompressParam MakeRowParam(const ItemFileList& row, const CompressParam& session);
