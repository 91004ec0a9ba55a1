#pragma once

// The settings a newly added row starts with: the session's record with the
// row's own video bit rate (the level's share of the source's) and the size
// estimate it gives.

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"

// `session` is the current session's record.
CompressParam MakeNewRowParam(const CompressParam& session, const ItemFileList::Facts& facts);
