#pragma once

// Each container's own way of telling a cut (cut_file.h has the table).

#include "engine/info/cut_file.h"
#include "engine/info/cut_reader.h"

MCCutState Mp4Cut(CutReader& reader);
MCCutState AviCut(CutReader& reader);
MCCutState AsfCut(CutReader& reader);
MCCutState MxfCut(CutReader& reader);
MCCutState RealMediaCut(CutReader& reader);
MCCutState SwfCut(CutReader& reader);
MCCutState OggCut(CutReader& reader);

// ASF: the header's play length in microseconds, -1 when it states none.
int64_t AsfAnnouncedUs(CutReader& reader);
