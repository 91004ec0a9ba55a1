#pragma once

// The decoders and encoders of a stopped run, still open. Closing one waits
// for the work its own threads hold: x264 decides the frame types of its
// whole look-ahead and finishes every frame in flight, a frame-threaded
// decoder finishes its pictures; seconds at a slow preset and a large
// picture. Whoever holds them chooses the thread that waits; destroying the
// object closes them.

#include <memory>
#include <vector>

class MCDeCoderBase;
class MCEnCoderBase;

class MCOpenCoders {
public:
    MCOpenCoders(std::vector<std::unique_ptr<MCDeCoderBase>> decoders,
                 std::vector<std::unique_ptr<MCEnCoderBase>> encoders);
    ~MCOpenCoders();
    MCOpenCoders(const MCOpenCoders&) = delete;
    MCOpenCoders& operator=(const MCOpenCoders&) = delete;

private:
    std::vector<std::unique_ptr<MCDeCoderBase>> decoders_;
    std::vector<std::unique_ptr<MCEnCoderBase>> encoders_;
};
