/*
 * Builds the table from input-format short name to fixer factory; Create makes a new fixer from it
 * on each call.
 */
#include "engine/io/fmt_bugfixer.h"

#include "engine/io/aac_fmt_bugfixer.h"
#include "engine/io/media_info_lib.h"
#include "engine/io/swf_fmt_bugfixer.h"

FmtBugfixerRegistry::FmtBugfixerRegistry(const MediaInfoLib& mediaInfo) {
    entries_["aac"] = [] { return std::make_shared<MCaacFmtBugfixer>(); };
    // mediaInfo is captured by reference, so it must outlive the registry whose factory uses it.
    entries_["swf"] = [&mediaInfo] { return std::make_shared<MCswfFmtBugfixer>(mediaInfo); };
}

FmtBugfixerRegistry::FmtBugfixerRegistry() : FmtBugfixerRegistry(MediaInfoLib::Default()) {}

std::shared_ptr<IFmtBugfixer> FmtBugfixerRegistry::Create(const std::string& formatName) const {
    const auto entry = entries_.find(formatName);
    return entry == entries_.end() ? nullptr : entry->second();
}
