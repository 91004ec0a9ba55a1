#pragma once

// Repairs of stream information that FFmpeg reports badly for some input
// formats, chosen by the input format's short name after an input is opened.

#include <functional>
#include <map>
#include <memory>
#include <string>

struct AVFormatContext;
class MediaInfoLib;

class IFmtBugfixer {
public:
    virtual ~IFmtBugfixer() = default;
    // True when the context was repaired; false leaves FFmpeg's values.
    virtual bool FixFormat(AVFormatContext* context) = 0;
    virtual std::string GetName() const = 0;
};

// Input-format short name -> fixer factory: "aac" and "swf".
class FmtBugfixerRegistry {
public:
    using Factory = std::function<std::shared_ptr<IFmtBugfixer>()>;

    // The SWF fixer asks mediaInfo for the duration.
    explicit FmtBugfixerRegistry(const MediaInfoLib& mediaInfo);
    FmtBugfixerRegistry();

    // A new fixer for the format, null when it needs none.
    std::shared_ptr<IFmtBugfixer> Create(const std::string& formatName) const;

    const std::map<std::string, Factory>& Entries() const { return entries_; }

private:
    std::map<std::string, Factory> entries_;
};
