#pragma once

// Carries the tags of an input to an output through the conversion
// parameters' tag set: tags the caller put there win over the input's.

struct MCConvertParam;
class MCDeMuxerBase;
class MCMuxerBase;

// Call after the output streams are added and before the header. The input's
// container tags (for Ogg: its audio stream's) join param's metadataTags
// without overwriting; the set goes to the output container (and, for Ogg
// input, to the output audio stream), in UTF-8 or, for "wav"/"aac" outputs,
// in the legacy code page; the input audio stream's own tags go to the output
// audio stream without overwriting. Returns the result of the last
// dictionary copy; AVERROR(EINVAL) when either side is not open.
int CopyMetadata(MCConvertParam& param, const MCDeMuxerBase& demuxer, const MCMuxerBase& muxer);
