// Results that never lie, through the headless batch as a user runs it: a
// source that ends early fails with how much could be read, outputs get the
// user's mode, a walk leaves the program's own outputs out, and every file
// turned away says why in English.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/output/pending_output.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

void Sh(const std::string& command) {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y " + command).c_str()), 0) << command;
}

// Twelve seconds of pictures and sound, the index in front or at the end.
fs::path MakeClip(const fs::path& path, bool faststart) {
    Sh("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 12 "
       "-c:v libx264 -preset ultrafast -c:a aac " +
       std::string(faststart ? "-movflags +faststart " : "") + "'" + path.string() + "'");
    return path;
}

// The first `percent` of `from`'s bytes, as a cut download leaves them.
void CutCopy(const fs::path& from, const fs::path& to, int percent) {
    const std::string bytes = jobtest::ReadFile(from.string());
    jobtest::WriteFile(to.string(), bytes.substr(0, bytes.size() * percent / 100));
}

struct BatchOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

BatchOutcome RunBatch(const std::vector<std::string>& arguments, const fs::path& logDir) {
    const fs::path log = logDir / "out.txt";
    BatchOutcome run;
    run.exitCode = jobtest::RunBatchRun(arguments, log);
    run.out = jobtest::ReadFile(log.string());
    run.err = jobtest::ReadFile(log.string() + ".err");
    return run;
}

std::vector<fs::path> FilesUnder(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class HonestResultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    fhtest::TempDir dir_;
};

enum class End { Done, Failed, Skipped };

struct SourceCase {
    std::string name;
    bool faststart;
    int percent;  // 100: whole
    End end;
    std::string reason;  // part of the row's error or skip line
};

// A cut faststart file keeps its index and fails after the run, saying how
// much could be read; a cut moov-at-end file lost its index and is turned
// away as damaged; whole files still succeed.
TEST_F(HonestResultsTest, ASourceThatEndsEarlyIsNoSuccess) {
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    const fs::path front = MakeClip(in / "whole_front.mp4", true);
    const fs::path back = MakeClip(in / "whole_back.mp4", false);
    ASSERT_FALSE(HasFatalFailure());
    const SourceCase cases[] = {
        {"whole_front.mp4", true, 100, End::Done, ""},
        {"whole_back.mp4", false, 100, End::Done, ""},
        {"front_10.mp4", true, 10, End::Failed, "The source ends early: "},
        {"front_50.mp4", true, 50, End::Failed, "The source ends early: "},
        {"front_90.mp4", true, 90, End::Failed, "The source ends early: "},
        {"back_10.mp4", false, 10, End::Skipped, "The file is damaged or incomplete"},
        {"back_50.mp4", false, 50, End::Skipped, "The file is damaged or incomplete"},
        {"back_90.mp4", false, 90, End::Skipped, "The file is damaged or incomplete"},
    };
    std::vector<std::string> arguments = {"--out", out.string(), "--subdir", "0", "--jobs", "3"};
    for (const SourceCase& c : cases) {
        if (c.percent < 100) CutCopy(c.faststart ? front : back, in / c.name, c.percent);
        arguments.push_back((in / c.name).string());
    }
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    EXPECT_EQ(run.exitCode, 1);

    const std::regex shortfall("The source ends early: ([0-9.]+) of 12\\.0 s could be read");
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        std::istringstream lines(c.end == End::Skipped ? run.err : run.out);
        for (std::string each; std::getline(lines, each);) {
            if (each.find((in / c.name).string()) != std::string::npos) line = each;
        }
        ASSERT_FALSE(line.empty()) << run.out << run.err;
        switch (c.end) {
            case End::Done:
                EXPECT_NE(line.find("state=4 "), std::string::npos) << line;
                EXPECT_TRUE(fs::exists(out / c.name)) << line;
                break;
            case End::Failed: {
                EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
                std::smatch read;
                ASSERT_TRUE(std::regex_search(line, read, shortfall)) << line;
                EXPECT_LT(std::stod(read[1]), 12.0 * 0.9) << line;
                EXPECT_FALSE(fs::exists(out / c.name)) << "the half result kept its name";
                break;
            }
            case End::Skipped:
                EXPECT_NE(line.find("skipped (" + c.reason), std::string::npos) << line;
                break;
        }
    }
    // Nothing but the two whole results: no work file, no half file.
    EXPECT_EQ(FilesUnder(out).size(), 2u);
}

// FFmpeg measures an AVI without its index (the index is at its end) by the
// packets it finds; the main header keeps the length the writer announced,
// so a cut AVI fails with the right totals and a whole one still succeeds.
// The file says it was cut, so it fails however little of its length is
// missing.
TEST_F(HonestResultsTest, ACutAviIsMeasuredByItsMainHeader) {
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    const fs::path whole = in / "whole.avi";
    Sh("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 6 "
       "-c:v mpeg4 -c:a mp2 '" +
       whole.string() + "'");
    ASSERT_FALSE(HasFatalFailure());
    const int percents[] = {10, 50, 80, 92, 95};
    std::vector<std::string> arguments = {"--out", out.string(), "--subdir", "0", whole.string()};
    for (const int percent : percents) {
        const fs::path cut = in / ("cut" + std::to_string(percent) + ".avi");
        CutCopy(whole, cut, percent);
        arguments.push_back(cut.string());
    }
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    EXPECT_EQ(run.exitCode, 1);

    const std::regex shortfall("The source ends early: ([0-9.]+) of 6\\.0 s could be read");
    std::istringstream lines(run.out);
    int failed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("row=", 0) != 0) continue;
        if (line.find(whole.string()) != std::string::npos) {
            EXPECT_NE(line.find("state=4 "), std::string::npos) << line;
            continue;
        }
        ++failed;
        EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        std::smatch read;
        ASSERT_TRUE(std::regex_search(line, read, shortfall)) << line;
        EXPECT_LT(std::stod(read[1]), 6.0) << line;
    }
    EXPECT_EQ(failed, 5) << run.out << run.err;
    EXPECT_EQ(FilesUnder(out).size(), 1u);
}

// The length of a media file as ffprobe reads it, in seconds; -1 when it
// gives none.
double ProbedSeconds(const std::string& path) {
    const std::string command =
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::atof(text) : -1;
}

// The field `name` of a batch_run row line, up to the field `next` ("src",
// "out", "error" follow each other in this order).
std::string Field(const std::string& line, const std::string& name, const std::string& next) {
    const size_t start = line.find(" " + name + "=");
    if (start == std::string::npos) return {};
    const size_t from = start + name.size() + 2;
    const size_t end = line.find(" " + next + "=", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Sources cut anywhere, a little or a lot, in the containers that say how
// long they are: a result is a success only when it reaches the announced
// length within two pictures (a tenth of a second at least), whatever was
// lost after it (an AVI that lost only its index succeeds); a failure never
// claims as much read as the whole. AVI, MP4 and MKV cut at 50, 90, 99, 99.5
// and 99.9 % run in each encoder mode, every other cut in one of them.
TEST_F(HonestResultsTest, ACutSourceIsWholeOrFailsShortOfItsLength) {
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    constexpr double kSeconds = 4.0;
    constexpr double kWithin = 0.1;  // two pictures at 25 fps are less
    const struct {
        const char* name;
        const char* codecs;
        bool everyMode;
        const char* index;  // the tag of an index after the last picture
    } containers[] = {
        {"clip.avi", "-c:v mpeg4 -c:a mp2", true, "idx1"},
        {"clip.mp4", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart", true, nullptr},
        {"clip.mkv", "-c:v libx264 -preset ultrafast -c:a aac", true, nullptr},
        {"clip.webm", "-c:v libvpx -deadline realtime -cpu-used 8 -c:a libopus", false, nullptr},
        {"clip.flv", "-c:v flv1 -c:a aac", false, nullptr},
    };
    const struct {
        int perMille;
        bool everyMode;
    } shares[] = {{500, true}, {900, true}, {930, false}, {960, false},
                  {990, true}, {995, true}, {999, true}};
    const char* const modes[] = {"0", "1", "2"};
    std::vector<std::string> sources[3];  // by mode
    std::set<std::string> indexOnly;      // every picture still there
    int oneMode = 0;
    for (const auto& container : containers) {
        const fs::path whole = dir_.path() / container.name;
        Sh("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 4 " +
           std::string(container.codecs) + " '" + whole.string() + "'");
        ASSERT_FALSE(HasFatalFailure());
        const std::string bytes = jobtest::ReadFile(whole.string());
        const size_t index =
            container.index != nullptr ? bytes.rfind(container.index) : std::string::npos;
        for (const auto& share : shares) {
            const fs::path cut = in / (std::to_string(share.perMille) + "_" + container.name);
            const size_t size = bytes.size() * share.perMille / 1000;
            jobtest::WriteFile(cut.string(), bytes.substr(0, size));
            if (index != std::string::npos && size >= index) indexOnly.insert(cut.string());
            if (container.everyMode && share.everyMode) {
                for (auto& each : sources) each.push_back(cut.string());
            } else {
                sources[oneMode++ % 3].push_back(cut.string());
            }
        }
    }
    ASSERT_FALSE(indexOnly.empty()) << "no cut that keeps every picture";
    const std::regex shortfall("The source ends early: ([0-9.]+) of ([0-9.]+) s could be read");
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(std::string("mode ") + modes[mode]);
        const fs::path out = dir_.path() / (std::string("out") + modes[mode]);
        std::vector<std::string> arguments = {"--out",   out.string(), "--subdir", "0",
                                              "--cmode", modes[mode],  "--jobs",   "3"};
        arguments.insert(arguments.end(), sources[mode].begin(), sources[mode].end());
        const BatchOutcome run = RunBatch(arguments, dir_.path());
        for (const std::string& source : sources[mode]) {
            SCOPED_TRACE(source);
            std::string line;
            std::istringstream lines(run.out);
            for (std::string each; std::getline(lines, each);) {
                if (each.rfind("row=", 0) == 0 && Field(each, "src", "out") == source) {
                    line = each;
                }
            }
            ASSERT_FALSE(line.empty()) << run.out << run.err;
            std::smatch read;
            if (indexOnly.count(source) != 0) {
                EXPECT_NE(line.find("state=4 "), std::string::npos) << line;
            }
            if (line.find("state=4 ") != std::string::npos) {
                EXPECT_GE(ProbedSeconds(Field(line, "out", "error")), kSeconds - kWithin) << line;
            } else if (std::regex_search(line, read, shortfall)) {
                EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
                EXPECT_EQ(std::stod(read[2]), kSeconds) << line;
                EXPECT_LT(std::stod(read[1]), kSeconds) << line;
            } else {
                ADD_FAILURE() << "neither a whole result nor a shortfall: " << line;
            }
        }
    }
}

// Seconds of a Matroska tag's "HH:MM:SS.nnnnnnnnn".
double TaggedSeconds(const std::string& text) {
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    std::istringstream in(text);
    char colon = 0;
    in >> hours >> colon >> minutes >> colon >> seconds;
    return in ? hours * 3600.0 + minutes * 60.0 + seconds : -1;
}

// The end of the last packet of the first stream of a type ("v", "a") by
// ffprobe, less the stream's first time stamp; -1 without packets.
double PacketSpan(const std::string& path, const std::string& type) {
    const std::string command = "ffprobe -v error -select_streams " + type +
                                ":0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double first = -1;
    double end = -1;
    char text[256];
    while (std::fgets(text, sizeof text, pipe) != nullptr) {
        double pts = 0;
        double duration = 0;
        if (std::sscanf(text, "%lf,%lf", &pts, &duration) < 1) continue;
        if (first < 0 || pts < first) first = pts;
        end = std::max(end, pts + duration);
    }
    ::pclose(pipe);
    return first >= 0 ? end - first : -1;
}

// The lengths of a file's video and audio streams by ffprobe, in seconds:
// each stream's own duration, else its tagged end (Matroska) less its
// start, else the container's end less the stream's start, else (SWF) the
// span of its packets.
std::map<std::string, double> ProbedStreams(const std::string& path) {
    const std::string command =
        "ffprobe -v error -show_entries stream=codec_type,start_time,duration:stream_tags="
        "DURATION:format=start_time,duration -of compact=p=0 '" +
        path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::vector<std::map<std::string, std::string>> sections;
    char text[1024];
    while (std::fgets(text, sizeof text, pipe) != nullptr) {
        std::map<std::string, std::string> fields;
        std::istringstream line(text);
        for (std::string field; std::getline(line, field, '|');) {
            while (!field.empty() && (field.back() == '\n' || field.back() == ' '))
                field.pop_back();
            const size_t equals = field.find('=');
            if (equals != std::string::npos)
                fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        if (!fields.empty()) sections.push_back(fields);
    }
    ::pclose(pipe);
    const auto number = [](const std::map<std::string, std::string>& fields,
                           const std::string& key) {
        const auto found = fields.find(key);
        return found == fields.end() || found->second == "N/A" ? -1e9
                                                               : std::atof(found->second.c_str());
    };
    double containerEnd = -1;
    for (const auto& fields : sections) {
        if (fields.count("codec_type") != 0 || number(fields, "duration") <= 0) continue;
        containerEnd = std::max(number(fields, "start_time"), 0.0) + number(fields, "duration");
    }
    std::map<std::string, double> lengths;
    for (const auto& fields : sections) {
        const auto type = fields.find("codec_type");
        if (type == fields.end() || (type->second != "video" && type->second != "audio")) continue;
        const double start = number(fields, "start_time") > -1e8 ? number(fields, "start_time") : 0;
        const auto tag = fields.find("tag:DURATION");
        double length = number(fields, "duration");
        if (length <= 0 && tag != fields.end()) length = TaggedSeconds(tag->second) - start;
        if (length <= 0 && containerEnd > 0) length = containerEnd - std::max(start, 0.0);
        if (length <= 0) length = PacketSpan(path, type->second.substr(0, 1));
        if (length > 0) lengths[type->second] = length;
    }
    return lengths;
}

// What a stream of the output may lack of its source's length: two pictures
// at the lowest rate the batch thins to (15 fps), a tenth of a second of
// sound.
double Slack(const std::string& type) {
    return type == "video" ? 2.0 / 15 : 0.1;
}

// The row line of `source` in a batch_run report; empty when there is none.
std::string RowOf(const std::string& report, const std::string& source) {
    std::string line;
    std::istringstream lines(report);
    for (std::string each; std::getline(lines, each);) {
        if (each.rfind("row=", 0) == 0 && Field(each, "src", "out") == source) line = each;
    }
    return line;
}

// The outcome of one row: a success whose every stream reaches the length
// `expected` gives it (within its slack), or a failure that says a true
// "X of Y s": X below Y, and Y the source's announced length.
void ExpectWholeOrShort(const std::string& line, const std::map<std::string, double>& expected,
                        double announced, bool mustSucceed) {
    static const std::regex shortfall(
        "The source ends early: ([0-9.]+) of ([0-9.]+) s could be read");
    ASSERT_FALSE(line.empty());
    std::smatch read;
    if (line.find("state=4 ") != std::string::npos) {
        const std::map<std::string, double> written = ProbedStreams(Field(line, "out", "error"));
        EXPECT_EQ(written.size(), expected.size()) << line;
        for (const auto& [type, length] : expected) {
            const auto found = written.find(type);
            ASSERT_NE(found, written.end()) << type << ": " << line;
            EXPECT_GE(found->second, length - Slack(type)) << type << ": " << line;
        }
    } else if (std::regex_search(line, read, shortfall)) {
        EXPECT_FALSE(mustSucceed) << line;
        EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        EXPECT_LT(std::stod(read[1]), std::stod(read[2])) << line;
        EXPECT_NEAR(std::stod(read[2]), announced, 0.1) << line;
    } else {
        ADD_FAILURE() << "neither a whole result nor a shortfall: " << line;
    }
}

// Where the bytes after a file's last picture begin: the last `marker`.
size_t TrailerAt(const std::string& bytes, const std::string& marker) {
    return marker.empty() ? std::string::npos : bytes.rfind(marker);
}

// Four seconds of tiny sources in every container of the program's list
// that Debian's FFmpeg writes, made once for the program.
class CutVerdictTest : public ::testing::Test {
protected:
    struct Container {
        const char* name;
        const char* writing;  // ffmpeg's options after the two sources
        std::string trailer;  // what begins the part after the last picture; empty: none
        // The file states its length, so a cut source still announces the
        // whole (else FFmpeg measures what is left).
        bool announces;
        // Cut, the analysis may turn it away: FFmpeg cannot open a cut WTV,
        // nor tell a cut ASF's video bit rate.
        bool mayBeRefusedCut;
    };

    static const std::vector<Container>& Containers() {
        static const std::vector<Container> containers = {
            {"clip.avi", "-c:v mpeg4 -c:a mp2", "idx1", true, false},
            {"clip.mp4", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart", "", true,
             false},
            {"frag.mp4",
             "-c:v libx264 -preset ultrafast -c:a aac -movflags +frag_keyframe+empty_moov", "",
             true, false},
            {"clip.mov", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart", "", true,
             false},
            {"clip.3gp",
             "-c:v libx264 -preset ultrafast -c:a aac -ar 16000 -ac 1 -movflags +faststart", "",
             true, false},
            {"clip.m4v", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart", "", true,
             false},
            {"clip.f4v", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart", "", true,
             false},
            {"clip.mkv", "-c:v libx264 -preset ultrafast -c:a aac", "\x1C\x53\xBB\x6B", true,
             false},
            {"clip.webm", "-c:v libvpx -deadline realtime -cpu-used 8 -c:a libopus",
             "\x1C\x53\xBB\x6B", true, false},
            {"clip.flv", "-c:v flv1 -c:a aac", "", true, false},
            {"clip.wmv", "-c:v wmv2 -c:a wmav2",
             std::string("\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16),
             true, true},
            {"clip.asf", "-c:v wmv2 -c:a wmav2",
             std::string("\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16),
             true, true},
            {"clip.mxf", "-c:v mpeg2video -c:a pcm_s16le",
             std::string("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x04", 14), true,
             false},
            {"clip.rm", "-c:v rv20 -c:a ac3", "", true, false},
            {"clip.ts", "-c:v libx264 -preset ultrafast -c:a aac", "", false, false},
            {"clip.mpg", "-c:v mpeg2video -c:a mp2", "", false, false},
            {"clip.vob", "-c:v mpeg2video -c:a mp2 -f vob", "", false, false},
            {"clip.ogv", "-c:v libtheora -c:a libvorbis", "", false, false},
            {"clip.wtv", "-c:v mpeg2video -c:a mp2", "", true, true},
            {"clip.m2ts", "-c:v libx264 -preset ultrafast -c:a aac", "", false, false},
            {"clip.swf", "-c:v flv1 -c:a mp3 -ar 44100", "", true, false},
            // DV states no length but has one frame size: its length is its size.
            {"clip.dv", "-t 2 -s 720x576 -r 25 -pix_fmt yuv420p -c:a pcm_s16le -ac 2", "", false,
             false},
            {"clip.rmvb", "-c:v rv20 -c:a ac3 -f rm", "", true, false},
            {"clip.mod", "-c:v mpeg2video -c:a mp2 -f vob", "", false, false},
            {"timecode.mov",
             "-c:v libx264 -preset ultrafast -c:a aac -timecode 01:00:00:00 -movflags +faststart",
             "", true, false},
            {"three_sounds.mkv",
             "-map 0:v -map 1:a -map 1:a -map 1:a -c:v libx264 -preset ultrafast -c:a aac",
             "\x1C\x53\xBB\x6B", true, false},
        };
        return containers;
    }

    static void SetUpTestSuite() {
        jobtest::UseTemporaryDataHome();
        sources_ = std::make_unique<fhtest::TempDir>();
        for (const Container& container : Containers()) {
            Sh("-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000 -t 4 " +
               std::string(container.writing) + " '" + Whole(container) + "'");
        }
    }
    static void TearDownTestSuite() { sources_.reset(); }

    static std::string Whole(const Container& container) { return sources_->File(container.name); }
    static std::string Whole(const std::string& name) {
        for (const Container& container : Containers()) {
            if (container.name == name) return Whole(container);
        }
        return {};
    }

    fhtest::TempDir dir_;
    static std::unique_ptr<fhtest::TempDir> sources_;
};

std::unique_ptr<fhtest::TempDir> CutVerdictTest::sources_;

// Every container of the list, whole, with only what follows its last
// picture gone (an AVI's index, Matroska's Cues, an ASF's index, an MXF's
// footer), and cut at 50, 93 and 99 % of its bytes: a whole source and one
// that lost only its trailer succeed; any other either succeeds with every
// stream within two pictures (a tenth of a second of sound) of its length by
// ffprobe, or fails with a true "X of Y s". A container that states its
// length is held to the whole file's lengths; one that does not (MPEG-TS,
// MPEG-PS, Ogg) to what ffprobe reads in the cut file.
TEST_F(CutVerdictTest, EveryContainerIsWholeOrFailsShortOfItsLength) {
    ASSERT_FALSE(HasFatalFailure());
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    struct Row {
        std::string source;
        const Container* container;
        bool mustSucceed;
    };
    std::vector<Row> rows;
    for (const Container& container : Containers()) {
        const std::string bytes = jobtest::ReadFile(Whole(container));
        ASSERT_FALSE(bytes.empty()) << container.name;
        rows.push_back({Whole(container), &container, true});
        const size_t trailer = TrailerAt(bytes, container.trailer);
        if (!container.trailer.empty()) {
            ASSERT_NE(trailer, std::string::npos) << container.name << ": no trailer found";
            const std::string cut = (in / ("trailer_" + std::string(container.name))).string();
            jobtest::WriteFile(cut, bytes.substr(0, trailer));
            rows.push_back({cut, &container, true});
        }
        for (const int percent : {50, 93, 99}) {
            const std::string cut =
                (in / (std::to_string(percent) + "_" + container.name)).string();
            jobtest::WriteFile(cut, bytes.substr(0, bytes.size() * percent / 100));
            rows.push_back({cut, &container, false});
        }
    }
    std::vector<std::string> arguments = {
        "--out", (dir_.path() / "out").string(), "--subdir", "0", "--jobs", "3"};
    for (const Row& row : rows) arguments.push_back(row.source);
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    ASSERT_NE(run.out.find("finished="), std::string::npos) << run.out << run.err;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string line = RowOf(run.out, row.source);
        if (line.empty() && !row.mustSucceed && row.container->mayBeRefusedCut) {
            EXPECT_NE(run.err.find("): " + row.source), std::string::npos) << run.err;
            continue;
        }
        const std::map<std::string, double> whole = ProbedStreams(Whole(*row.container));
        const std::map<std::string, double> expected =
            row.container->announces ? whole : ProbedStreams(row.source);
        ASSERT_EQ(whole.size(), 2u);
        double announced = 0;
        for (const auto& [type, length] : expected) announced = std::max(announced, length);
        ExpectWholeOrShort(line, expected, announced, row.mustSucceed);
    }
}

// The first 93 % of `bytes`, the rest of their size zeros or junk (the same
// pseudo-random bytes every run): a preallocated download or copy broken
// off.
std::string FilledCopy(const std::string& bytes, bool junk) {
    std::string filled = bytes.substr(0, bytes.size() * 93 / 100);
    std::mt19937 random(93);
    while (filled.size() < bytes.size()) {
        filled.push_back(junk ? static_cast<char>(random() & 0xFF) : '\0');
    }
    return filled;
}

// Every container of the list with its last 7 % zeros or junk, every
// structure whole: a container that states its lengths fails with a true
// "X of Y s", as a cut one does; one that states none (MPEG-PS and -TS)
// succeeds with what ffprobe reads in the filled file. An Ogg file whose
// sound stops while its pictures go on fails, and a DV file is as long as
// its size.
TEST_F(CutVerdictTest, AFilledTailIsNoWholeFile) {
    ASSERT_FALSE(HasFatalFailure());
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    struct Row {
        std::string source;
        const Container* container;
    };
    std::vector<Row> rows;
    for (const Container& container : Containers()) {
        const std::string bytes = jobtest::ReadFile(Whole(container));
        ASSERT_FALSE(bytes.empty()) << container.name;
        for (const bool junk : {false, true}) {
            const std::string filled =
                (in / ((junk ? "junk_" : "zeros_") + std::string(container.name))).string();
            jobtest::WriteFile(filled, FilledCopy(bytes, junk));
            rows.push_back({filled, &container});
        }
    }
    std::vector<std::string> arguments = {
        "--out", (dir_.path() / "out").string(), "--subdir", "0", "--jobs", "3"};
    for (const Row& row : rows) arguments.push_back(row.source);
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    ASSERT_NE(run.out.find("finished="), std::string::npos) << run.out << run.err;
    const std::set<std::string> mustFail = {"clip.ogv", "clip.dv"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string line = RowOf(run.out, row.source);
        if (line.empty() && row.container->mayBeRefusedCut) {
            EXPECT_NE(run.err.find("): " + row.source), std::string::npos) << run.err;
            continue;
        }
        const std::map<std::string, double> expected =
            ProbedStreams(row.container->announces ? Whole(*row.container) : row.source);
        ASSERT_EQ(expected.size(), 2u);
        double announced = 0;
        for (const auto& [type, length] : expected) announced = std::max(announced, length);
        ExpectWholeOrShort(line, expected, announced, false);
        if (row.container->announces || mustFail.count(row.container->name) != 0) {
            EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        }
    }
}

// Streams of different lengths, each with its own stated length or only
// the container's: a stream that ends before another in a file whose every
// packet is there succeeds, with or without its own length; one whose end
// is zeros, or that stops while the container says it goes on (an Ogg
// stream without its end page), fails with a true "X of Y s".
TEST_F(CutVerdictTest, StreamsOfDifferentLengthsAreHeldToWhatTheFileStates) {
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    const std::string shortSound =
        "-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000:duration=3 "
        "-t 4 ";
    const std::string tagged = (in / "tagged.mkv").string();
    Sh(shortSound + "-c:v libx264 -preset ultrafast -c:a aac '" + tagged + "'");
    const std::string mp4 = (in / "short_sound.mp4").string();
    Sh(shortSound + "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart '" + mp4 + "'");
    const std::string ogv = (in / "short_sound.ogv").string();
    Sh(shortSound + "-c:v libtheora -c:a libvorbis '" + ogv + "'");
    // One fragment: all its pictures, then all its sound.
    const std::string fragment = (in / "one_fragment.mp4").string();
    Sh("-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000 -t 4 -c:v "
       "libx264 -preset ultrafast -g 1000 -c:a aac -b:a 128k -movflags "
       "+frag_keyframe+empty_moov '" +
       fragment + "'");
    ASSERT_FALSE(HasFatalFailure());
    // Other writers than FFmpeg's give a Matroska track no DURATION tag; the
    // same bytes with the tags renamed.
    std::string untaggedBytes = jobtest::ReadFile(tagged);
    int renamed = 0;
    for (size_t at = untaggedBytes.find("DURATION"); at != std::string::npos;
         at = untaggedBytes.find("DURATION", at)) {
        untaggedBytes[at + 7] = 'X';
        ++renamed;
    }
    ASSERT_EQ(renamed, 2);
    const std::string untagged = (in / "untagged.mkv").string();
    jobtest::WriteFile(untagged, untaggedBytes);
    const std::string dv = Whole("clip.dv");
    const std::string ogg = Whole("clip.ogv");

    enum class Make { kWhole, kNoCues, kZeros, kCut99, kZerosAfter };
    enum class End { kSucceeds, kFails };
    const struct {
        std::string name;
        std::string from;  // its streams' lengths by ffprobe are the truth
        Make make;
        End end;
    } cases[] = {
        {"tagged_whole.mkv", tagged, Make::kWhole, End::kSucceeds},
        {"tagged_nocues.mkv", tagged, Make::kNoCues, End::kSucceeds},
        {"tagged_zeros.mkv", tagged, Make::kZeros, End::kFails},
        {"untagged_whole.mkv", tagged, Make::kWhole, End::kSucceeds},
        {"untagged_nocues.mkv", tagged, Make::kNoCues, End::kSucceeds},
        {"untagged_zeros.mkv", tagged, Make::kZeros, End::kFails},
        {"short_sound_whole.mp4", mp4, Make::kWhole, End::kSucceeds},
        {"short_sound_zeros.mp4", mp4, Make::kZeros, End::kFails},
        {"short_sound_whole.ogv", ogv, Make::kWhole, End::kSucceeds},
        {"one_fragment_zeros.mp4", fragment, Make::kZeros, End::kFails},
        {"sound_stops_99.ogv", ogg, Make::kCut99, End::kFails},
        {"zeros_after.dv", dv, Make::kZerosAfter, End::kFails},
    };
    std::vector<std::string> arguments = {
        "--out", (dir_.path() / "out").string(), "--subdir", "0", "--jobs", "3"};
    for (const auto& c : cases) {
        const bool untaggedRow = c.name.rfind("untagged", 0) == 0;
        const std::string bytes = untaggedRow ? untaggedBytes : jobtest::ReadFile(c.from);
        std::string made;
        switch (c.make) {
            case Make::kWhole:
                made = bytes;
                break;
            case Make::kNoCues:
                made = bytes.substr(0, TrailerAt(bytes, "\x1C\x53\xBB\x6B"));
                break;
            case Make::kZeros:
                made = FilledCopy(bytes, false);
                break;
            case Make::kCut99:
                made = bytes.substr(0, bytes.size() * 99 / 100);
                break;
            case Make::kZerosAfter:
                made = bytes + std::string(bytes.size() * 7 / 100, '\0');
                break;
        }
        jobtest::WriteFile((in / c.name).string(), made);
        arguments.push_back((in / c.name).string());
    }
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    ASSERT_NE(run.out.find("finished="), std::string::npos) << run.exitCode << run.out << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A DV file holds what its size gives, zeros included.
        const std::map<std::string, double> expected =
            ProbedStreams(c.make == Make::kZerosAfter ? (in / c.name).string() : c.from);
        ASSERT_EQ(expected.size(), 2u);
        double announced = 0;
        for (const auto& [type, length] : expected) announced = std::max(announced, length);
        const std::string line = RowOf(run.out, (in / c.name).string());
        ExpectWholeOrShort(line, expected, announced, c.end == End::kSucceeds);
        if (c.end == End::kFails) {
            EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        }
    }
}

// Streams that end apart: a source known to be cut succeeds only when each
// stream reaches its own length, whichever carries the whole length; a
// stream that simply ends earlier in its source is no loss.
TEST_F(CutVerdictTest, EveryStreamIsCounted) {
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    // One fragment: all its pictures, then all its sound; cut at 95 % only
    // the sound's end is gone.
    const std::string oneFragment = (in / "one_fragment.mp4").string();
    Sh("-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000 -t 4 -c:v "
       "libx264 -preset ultrafast -g 1000 -c:a aac -b:a 128k -movflags +frag_keyframe+empty_moov "
       "'" +
       oneFragment + "'");
    // Sound 0.3 s shorter than the pictures, its Cues cut off.
    const std::string shortSound = (in / "short_sound.mkv").string();
    Sh("-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000:duration=3.7 "
       "-t 4 -c:v libx264 -preset ultrafast -c:a aac '" +
       shortSound + "'");
    // The same in an AVI, which keeps each stream's length in its own header.
    const std::string shortSoundAvi = (in / "short_sound.avi").string();
    Sh("-f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=sample_rate=48000:duration=3.7 "
       "-t 4 -c:v mpeg4 -c:a mp3 '" +
       shortSoundAvi + "'");
    ASSERT_FALSE(HasFatalFailure());
    const std::string webm = Whole("clip.webm");

    const struct {
        std::string name;
        std::string from;
        int perMille;
        const char* trailer;  // cut at the last of these bytes instead
        bool mustSucceed;
        bool mustFail;
    } cases[] = {
        {"fragment_95.mp4", oneFragment, 950, nullptr, false, true},
        {"webm_99.webm", webm, 990, nullptr, false, false},
        {"webm_995.webm", webm, 995, nullptr, false, false},
        {"short_sound_whole.mkv", shortSound, 1000, nullptr, true, false},
        {"short_sound_nocues.mkv", shortSound, 1000, "\x1C\x53\xBB\x6B", true, false},
        {"short_sound_noindex.avi", shortSoundAvi, 1000, "idx1", true, false},
    };
    std::vector<std::string> arguments = {
        "--out", (dir_.path() / "out").string(), "--subdir", "0", "--jobs", "3"};
    for (const auto& c : cases) {
        const std::string bytes = jobtest::ReadFile(c.from);
        size_t size = bytes.size() * c.perMille / 1000;
        if (c.trailer != nullptr) size = TrailerAt(bytes, c.trailer);
        ASSERT_NE(size, std::string::npos);
        jobtest::WriteFile((in / c.name).string(), bytes.substr(0, size));
        arguments.push_back((in / c.name).string());
    }
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    ASSERT_NE(run.out.find("finished="), std::string::npos) << run.exitCode << run.out << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, double> expected = ProbedStreams(c.from);
        ASSERT_EQ(expected.size(), 2u);
        double announced = 0;
        for (const auto& [type, length] : expected) announced = std::max(announced, length);
        const std::string line = RowOf(run.out, (in / c.name).string());
        ExpectWholeOrShort(line, expected, announced, c.mustSucceed);
        if (c.mustFail) {
            EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        }
    }
}

// Five pictures a second: a source that lost only its index still succeeds,
// although its output lacks more than a tenth of a second (its last
// picture's length); the margin is two pictures of the source, not a fixed
// tenth. Cut before its last picture it fails.
TEST_F(CutVerdictTest, AFiveFramesASecondSourceIsMeasuredByItsPictures) {
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    const std::string whole = (in / "slow.avi").string();
    Sh("-f lavfi -i testsrc=size=64x64:rate=5 -f lavfi -i sine=sample_rate=48000 -t 4 -c:v "
       "mpeg4 -c:a mp2 '" +
       whole + "'");
    ASSERT_FALSE(HasFatalFailure());
    const std::string bytes = jobtest::ReadFile(whole);
    const size_t index = bytes.rfind("idx1");
    ASSERT_NE(index, std::string::npos);
    const std::string noIndex = (in / "slow_noindex.avi").string();
    jobtest::WriteFile(noIndex, bytes.substr(0, index));
    const std::string cut = (in / "slow_75.avi").string();
    jobtest::WriteFile(cut, bytes.substr(0, bytes.size() * 75 / 100));
    const BatchOutcome run = RunBatch({"--out", (dir_.path() / "out").string(), "--subdir", "0",
                                       "--jobs", "3", whole, noIndex, cut},
                                      dir_.path());
    for (const std::string& source : {whole, noIndex}) {
        SCOPED_TRACE(source);
        const std::string line = RowOf(run.out, source);
        EXPECT_NE(line.find("state=4 "), std::string::npos) << line;
    }
    EXPECT_NE(RowOf(run.out, cut).find("state=12 "), std::string::npos) << run.out;
}

// The job's work file is private while it is written; the result gets what
// any new file of the user gets.
TEST_F(HonestResultsTest, OutputsGetTheUsersMode) {
    const fs::path source = MakeClip(dir_.path() / "clip.mp4", true);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{027, 0640}}) {
        SCOPED_TRACE(mask);
        const fs::path out = dir_.path() / ("out" + std::to_string(mask));
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        EXPECT_EQ(NewFileMode(), static_cast<mode_t>(mode));
        const BatchOutcome run =
            RunBatch({"--out", out.string(), "--subdir", "0", source.string()}, dir_.path());
        ::umask(before);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        struct stat info {};
        ASSERT_EQ(::stat((out / "clip.mp4").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode));
    }
    // A reserved work file is 0600 whatever the umask.
    const mode_t before = ::umask(0);
    PendingOutput pending;
    ASSERT_EQ(pending.Reserve(platform::Utf8ToWide(dir_.path().string()), L"work", L"mp4"), 0);
    ::umask(before);
    struct stat info {};
    ASSERT_EQ(::stat(platform::WideToUtf8(pending.WorkPath()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Next to the sources with the product folder, run twice over one folder:
// the second run finds the same sources, not the first run's outputs, and no
// work file left in the folder.
TEST_F(HonestResultsTest, AWalkLeavesTheProgramsOwnOutputsOut) {
    const fs::path folder = dir_.path() / "videos";
    fs::create_directories(folder);
    MakeClip(folder / "a.mp4", true);
    ASSERT_FALSE(HasFatalFailure());
    // A work file of some other run in the folder: never a source.
    jobtest::WriteFile((folder / ".fvc-part.b.mp4").string(), "partial");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const BatchOutcome run =
            RunBatch({"--next-to-source", "--subdir", "1", folder.string()}, dir_.path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("finished=1 succeeded=1"), std::string::npos) << run.out;
    }
    size_t outputs = 0;
    for (const fs::path& file : FilesUnder(folder)) {
        if (file.extension() == ".mp4" && file.parent_path() != folder) ++outputs;
    }
    EXPECT_EQ(outputs, 2u);
}

// Each kind of file turned away, and its reason.
TEST_F(HonestResultsTest, EveryRefusalSaysWhy) {
    const fs::path in = dir_.path() / "in";
    fs::create_directories(in);
    jobtest::WriteFile((in / "notes.mp4").string(), "just some text, not a video at all\n");
    jobtest::WriteFile((in / "empty.mp4").string(), "");
    Sh("-f lavfi -i sine=duration=1 '" + (in / "sound.mp4").string() + "'");
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(in / "notes.mp4").string(), "skipped (Not a media file that can be read)"},
        {(in / "empty.mp4").string(), "skipped (The file is empty)"},
        {(in / "sound.mp4").string(), "skipped (The file has no video stream)"},
        {(in / "gone").string(), "skipped (The file does not exist)"},
        {(in / "gone.mp4").string(), "skipped (The file does not exist)"},
    };
    std::vector<std::string> arguments = {"--out", (dir_.path() / "out").string()};
    for (const auto& c : cases) arguments.push_back(c.path);
    const BatchOutcome run = RunBatch(arguments, dir_.path());
    for (const auto& c : cases) {
        EXPECT_NE(run.err.find(c.reason + ": " + c.path), std::string::npos) << c.path << "\n"
                                                                             << run.err;
    }
}

}  // namespace
