// Times the recording of N outputs in the record of written outputs, as a
// job does when its output takes its real name (the output's identity read
// from the open file, then one entry recorded under the record's lock), with
// an empty record, a full one (its cap of entries) and one on the brink of
// its rewrite past the cap. Each case starts from a fresh record in a
// folder of its own, RUNS times; the median counts.
//
//   record_outputs [--outputs N] [--bytes B] [--runs R] [--dir DIR]
//
// Prints "record=KIND outputs=N seconds=S" per case and
// "ratio_full=R ratio_brink=R" (each against the empty record).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/output/output_record.h"

namespace {

namespace fs = std::filesystem;

enum class Start { Empty, Full, Brink };

// A made-up identity, one per number: what the entries of earlier outputs
// look like in the record.
OutputId Made(uint64_t number) {
    OutputId id;
    id.size = static_cast<int64_t>(number * 4096);
    id.mtimeSeconds = 1700000000 + static_cast<int64_t>(number);
    id.mtimeNanoseconds = static_cast<int64_t>((number * 7919) % 1000000000);
    ShareCode::Md5Buffer(&number, sizeof number, id.ends);
    return id;
}

bool Fill(const std::string& record, Start start) {
    if (start == Start::Empty) return true;
    uint64_t n = 0;
    if (start == Start::Full) {
        while (n < OutputRecord::kCap) {
            if (!RememberOutput(record, Made(++n))) return false;
        }
        return true;
    }
    // Until it was rewritten once, then up to just before the next rewrite.
    for (uintmax_t largest = 0;;) {
        if (!RememberOutput(record, Made(++n))) return false;
        const uintmax_t size = fs::file_size(record);
        if (size < largest) {
            while (fs::file_size(record) + 256 < largest) {
                if (!RememberOutput(record, Made(++n))) return false;
            }
            return true;
        }
        largest = size;
    }
}

// Seconds to record `outputs`, or a negative number on a failure.
double RecordAll(const std::string& record, const std::vector<fs::path>& outputs) {
    const auto begin = std::chrono::steady_clock::now();
    for (const fs::path& output : outputs) {
        const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        const std::optional<OutputId> id = OutputId::Read(fd);
        ::close(fd);
        if (!id || !RememberOutput(record, *id)) return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    size_t outputCount = 1500;
    size_t bytes = 200 * 1024;
    int runs = 5;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        if (arg == "--outputs") {
            outputCount = std::strtoul(value, nullptr, 10);
        } else if (arg == "--bytes") {
            bytes = std::strtoul(value, nullptr, 10);
        } else if (arg == "--runs") {
            runs = std::atoi(value);
        } else if (arg == "--dir") {
            base = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (outputCount == 0 || runs < 1) {
        std::fputs("usage: record_outputs [--outputs N] [--bytes B] [--runs R] [--dir DIR]\n",
                   stderr);
        return 2;
    }

    const fs::path work = base / ("record_outputs-" + std::to_string(::getpid()));
    fs::create_directories(work / "outputs");
    std::vector<fs::path> outputs;
    std::string content(bytes, '\0');
    for (size_t i = 0; i < outputCount; ++i) {
        // Every output different, at both ends.
        for (size_t at = 0; at < content.size(); at += 4096) {
            content[at] = static_cast<char>(i + at);
        }
        if (!content.empty()) content.back() = static_cast<char>(i / 251);
        outputs.push_back(work / "outputs" / ("out" + std::to_string(i) + ".gif"));
        std::ofstream(outputs.back(), std::ios::binary) << content;
    }

    const struct {
        const char* name;
        Start start;
    } cases[] = {{"empty", Start::Empty}, {"full", Start::Full}, {"brink", Start::Brink}};
    double seconds[3] = {};
    int exitCode = 0;
    for (size_t c = 0; c < 3 && exitCode == 0; ++c) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const fs::path folder = work / (std::string(cases[c].name) + std::to_string(run));
            fs::create_directories(folder);
            const std::string record = (folder / "outputs.list").string();
            const double took = Fill(record, cases[c].start) ? RecordAll(record, outputs) : -1;
            fs::remove_all(folder);
            if (took < 0) {
                std::fprintf(stderr, "record_outputs: the record in %s could not be written\n",
                             folder.c_str());
                exitCode = 1;
                break;
            }
            times.push_back(took);
        }
        if (exitCode != 0) break;
        seconds[c] = Median(times);
        std::printf("record=%s outputs=%zu seconds=%.4f\n", cases[c].name, outputCount, seconds[c]);
    }
    if (exitCode == 0) {
        std::printf("ratio_full=%.3f ratio_brink=%.3f\n", seconds[1] / seconds[0],
                    seconds[2] / seconds[0]);
    }
    fs::remove_all(work);
    return exitCode;
}
