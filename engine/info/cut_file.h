#pragma once

// Whether a media file is known to be cut: it ends before the place its own
// container says it ends (a download or copy that stopped early). How each
// container of the program's list tells it:
// - AVI (and AMV's reader): the chain of RIFF chunks (OpenDML's "AVIX" parts
//   too) and the OpenDML super index; losing the trailing idx1 counts as cut.
//   AMV writes no RIFF sizes: not known.
// - MP4 family (mp4, mov, m4v, m4b, 3gp, f4v, m4s): a top-level box, or the
//   file inside a box header, past the end; a last "mdat" of size 0 by its
//   sample tables (moov, or the fragment's trun entries).
// - Matroska, WebM: a known segment size. Written to a pipe: not known.
// - FLV: its metadata "filesize", and a last tag that is not whole.
// - ASF (wmv, asf): the Data object reaches past the end; a lost index after
//   it is not a cut. Broadcast files state no size: not known.
// - MXF: the footer partition the header partition names lies past the end
//   (the essence ends where the footer begins). Without one: not known.
// - RealMedia (rm, rmvb): the DATA chunk's size (FFmpeg's writer counts ten
//   bytes it does not write; that much is allowed).
// - SWF: the uncompressed file's stated length; compressed ones: not known.
// - Ogg: a last page not whole, or a stream on the last pages without its
//   end-of-stream page.
// - MPEG-PS/VOB, MPEG-TS/M2TS, WTV, DV, raw H.264/H.265/MPEG-2, DAV: nothing
//   in them states where they end: not known.
// A check reads at most MCCutLimits::mostReads blocks, whatever the number of
// boxes, clusters or fragments; what it cannot tell within them is not known.

#include <cstddef>
#include <cstdint>
#include <string>

class MCByteSource;

enum class MCCutState {
    kWhole,     // the container's structures end within the file
    kCut,       // the file ends before them
    kNotKnown,  // nothing tells, or not within the reads allowed
};

struct MCCutLimits {
    size_t blockBytes = size_t{1} << 20;  // the most one read takes
    int mostReads = 32;
};

// Reads `source` with at most `limits.mostReads` reads; formatName is the
// name of FFmpeg's input format that read it ("avi", "mov,mp4,m4a,3gp,3g2,mj2",
// ...).
MCCutState MCCheckCutFile(MCByteSource& source, const std::string& formatName,
                          const MCCutLimits& limits = {});

// The file at the UTF-8 path is known to be cut (MCCheckCutFile says kCut).
bool MCIsCutFile(const std::string& path, const std::string& formatName);

// The play length an ASF file's header states (its play duration less its
// preroll), in microseconds; -1 when it is no ASF or states none. FFmpeg
// gives a cut ASF no length; its header still has it.
int64_t MCAsfAnnouncedUs(const std::string& path);
