/*
 * Writes small GIF byte streams for the tests and runs outside programs. GifBytes appends blocks
 * to one string in the order they are called: the constructor writes the header and screen
 * descriptor, and each builder method appends one block and returns *this for chaining. The caller
 * must keep the format's order, for example calling ColourTable right after the constructor only
 * when the packed byte flags a global table. The free functions write and read whole files in
 * binary and spawn a program without a shell; MakeAnimatedGif uses that to have ffmpeg build a
 * real animation.
 */
#include "gif_bytes.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

// posix_spawnp takes the environment explicitly, so the test process's own environment is passed
// on to the child.
extern char** environ;

namespace giftest {

// Width and height go in as 16-bit words, and the packed byte follows unchanged, so a caller
// controls the global table flag and size field directly.
GifBytes::GifBytes(uint8_t screenPacked, int width, int height) : m_bytes("GIF89a") {
    Word(width);
    Word(height);
    m_bytes += static_cast<char>(screenPacked);
    m_bytes += '\0';  // background colour
    m_bytes += '\0';  // aspect ratio
}

GifBytes& GifBytes::ColourTable(int bits) {
    // A table of 2^(bits+1) entries, 3 bytes each: for example bits 3 gives 16 entries and 48
    // bytes, and bits 7 gives 256 entries and 768 bytes.
    const size_t entries = size_t{1} << (bits + 1);
    for (size_t i = 0; i < entries; ++i) {
        // A grey ramp from 0 to 255 across the entries; since bits ≥ 0 gives at least 2 entries,
        // entries - 1 is never zero.
        const auto grey = static_cast<char>(i * 255 / (entries - 1));
        m_bytes.append(3, grey);
    }
    return *this;
}

// Writes a 1x1 image at the origin. When localBits ≥ 0, the packed byte sets the table flag plus
// the size field and a local table follows; otherwise the byte is 0 and no table is written.
GifBytes& GifBytes::Image(int localBits) {
    m_bytes += '\x2C';
    Word(0);
    Word(0);
    Word(1);
    Word(1);
    m_bytes += static_cast<char>(localBits >= 0 ? 0x80 | localBits : 0);
    if (localBits >= 0) {
        ColourTable(localBits);
    }
    // minimum code size 2; clear, pixel 0, end; block terminator
    m_bytes.append("\x02\x02\x44\x01\x00", 5);
    return *this;
}

GifBytes& GifBytes::ImageIn(const Box& box, int64_t pixels) {
    m_bytes += '\x2C';
    Word(box.left);
    Word(box.top);
    Word(box.width);
    Word(box.height);
    m_bytes += '\0';
    // -1 means every pixel of the box, worked out in 64 bits; for example 320x240 gives 76800.
    if (pixels < 0) pixels = int64_t{box.width} * box.height;
    // Minimum code size 2 and a clear code before every pixel: the decoder's
    // table never grows, so every code takes 3 bits.
    constexpr uint32_t kClear = 4;
    constexpr uint32_t kEnd = 5;
    std::string data;
    uint32_t bits = 0;
    int held = 0;
    // Packs 3-bit codes low bit first. After clear (4) and pixel 0, bits is 4 and held is 6. The
    // next clear adds 4 << 6, giving 260 with held 9, so the byte 4 is written and bits becomes 1
    // with held 1.
    const auto put = [&](uint32_t code) {
        bits |= code << held;
        held += 3;
        for (; held >= 8; held -= 8, bits >>= 8) data += static_cast<char>(bits & 0xFF);
    };
    for (int64_t i = 0; i < pixels; ++i) {
        put(kClear);
        put(0);
    }
    put(kEnd);
    // Flushes the last partial byte, with its unused high bits left as zero.
    if (held > 0) data += static_cast<char>(bits & 0xFF);
    // Writes the LZW minimum code size, 2, ahead of the sub-blocks.
    m_bytes += '\x02';
    // Splits the data into sub-blocks of at most 255 bytes, each after its length byte; for
    // example 600 bytes give 255, 255 and 90.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        m_bytes += static_cast<char>(length);
        m_bytes.append(data, at, length);
    }
    // A zero-length sub-block ends the image data.
    m_bytes += '\0';
    return *this;
}

GifBytes& GifBytes::Comment(const std::string& text) {
    m_bytes += "\x21\xFE";
    // The text goes in one sub-block, so it has to fit in a single length byte.
    m_bytes += static_cast<char>(text.size());
    m_bytes += text;
    m_bytes += '\0';
    return *this;
}

GifBytes& GifBytes::GraphicControl(int delayCs) {
    m_bytes.append("\x21\xF9\x04\x00", 4);
    // The delay is in hundredths of a second, as the parameter name says.
    Word(delayCs);
    m_bytes.append("\x00\x00", 2);
    return *this;
}

GifBytes& GifBytes::Trailer() {
    m_bytes += '\x3B';
    return *this;
}

// Little-endian, low byte first: for example 640 is written as 0x80 and then 0x02.
void GifBytes::Word(int value) {
    m_bytes += static_cast<char>(value & 0xFF);
    m_bytes += static_cast<char>((value >> 8) & 0xFF);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a null-terminated char* array from argv and spawns the program, with posix_spawnp
// searching PATH when the name has no slash. It retries waitpid on EINTR, and returns -1 when the
// spawn fails, the wait fails for another reason, or the child ends by a signal.
int RunProgram(const std::string& program, const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) {
        // The array needs char*, and the strings stay alive in argv until the call returns.
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds an ffmpeg lavfi test source of the given size, rate and length. The filter graph builds a
// palette from the frames and then applies it to them; the call succeeds only when ffmpeg exits
// with 0.
bool MakeAnimatedGif(const std::string& path, int width, int height, int rate, double seconds) {
    const std::string source = "testsrc2=size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=" + std::to_string(rate) +
                               ":duration=" + std::to_string(seconds);
    return RunProgram("ffmpeg", {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                 "-f", "lavfi", "-i", source, "-vf",
                                 "split[a][b];[a]palettegen[p];[b][p]paletteuse", path}) == 0;
}

}  // namespace giftest
