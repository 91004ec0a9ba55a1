#pragma once

// Duration of SWF input, which FFmpeg does not know, as MediaInfo reports it
// in whole seconds.

#include <string>

#include "engine/io/fmt_bugfixer.h"

class MediaInfoLib;

class MCswfFmtBugfixer : public IFmtBugfixer {
public:
    explicit MCswfFmtBugfixer(const MediaInfoLib& mediaInfo);

    // Sets the container duration and that of every stream. When MediaInfo
    // knows no duration, FFmpeg's values stay and the answer is false.
    bool FixFormat(AVFormatContext* context) override;
    std::string GetName() const override { return "swf"; }

private:
    const MediaInfoLib& mediaInfo_;
};
