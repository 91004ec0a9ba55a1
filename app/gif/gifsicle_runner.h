#pragma once

// The GIF optimiser entry. The optimiser is the installed gifsicle program,
// run as a child process with the command line given, so its output is
// exactly what gifsicle writes for those arguments. gifsicle reports no
// progress of its own: the entry reports a smooth estimate that never goes
// back and reaches the end only when the run has succeeded. gifsicle never
// checks its writes either (a full disk leaves a cut file and exit status 0),
// so the entry can write the output itself from gifsicle's standard output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Progress and stop: (context, done, total); a non-zero answer asks for a stop.
using GifProgressFn = int (*)(void* ctx, uint64_t done, uint64_t total);

constexpr size_t kGifsicleMaxArgs = 100;
// Progress reports (and stop checks) while the optimiser runs.
constexpr int kGifProgressTickMs = 100;
// Between SIGTERM and SIGKILL when a run is stopped; with the tick this keeps
// a stop under half a second.
constexpr int kGifStopGraceMs = 300;
// The estimate's total; it stays below kGifEstimateCeiling of it until the end.
constexpr uint64_t kGifProgressTotal = 1000;
constexpr uint64_t kGifEstimateCeiling = 950;
// The optimiser's address-space limit, a backstop behind the picture bound
// of the job: a ten-image GIF of 100 megapixels, resized, stays below it.
constexpr uint64_t kGifsicleAddressSpace = uint64_t{4} << 30;

// Runs the optimiser with `args` ("gifsicle" first, at most kGifsicleMaxArgs
// entries; the first entry is the child's argv[0]) within
// kGifsicleAddressSpace. With a context and a callback: a report right after
// the start and every kGifProgressTickMs, done out of kGifProgressTotal; a
// stop answer ends the child (SIGTERM, then SIGKILL after kGifStopGraceMs)
// and gives 1; after a clean run, one last report (1, 1). Returns 0 when the
// optimiser exited with status 0, 1 for every failure (program missing, bad
// arguments, optimiser error, signal, stop, a failed write of `outputFile`).
// `expectedSeconds` paces the estimate (<= 0: one second). With an
// `outputFile`, gifsicle's standard output is written into that file
// (created or emptied first), so the arguments should send the result there
// ("-o -"). Never ends the calling process; the child is always collected.
int GifsicleMain(void* ctx, GifProgressFn cb, const std::vector<std::string>& args,
                 double expectedSeconds = 0, const std::string& outputFile = {});

// What the calling thread's last GifsicleMain met besides its result.
struct GifsicleReport {
    // gifsicle's last error line, or why it could not run; "" after a clean run.
    std::string message;
    // gifsicle said it could not read all of its input (a cut or damaged
    // source); it may still exit with 0 or write a result.
    bool readError = false;
    // The errno of creating or writing `outputFile`; 0 when all of it was written.
    int writeError = 0;
};

// The report of the calling thread's last GifsicleMain, then an empty one
// until the next run.
GifsicleReport TakeGifsicleReport();

// The optimiser program: FH_GIFSICLE_PATH of the build (/usr/bin/gifsicle by
// default) until replaced.
std::string GetGifsiclePath();
void SetGifsiclePath(const std::string& path);

// Expected run time of the optimiser on a source of that many pixels; with an
// unknown frame count the file size stands in for the pixels.
double EstimateGifsicleSeconds(int width, int height, uint64_t frameCount, uint64_t fileBytes);

// The estimate after `elapsed` seconds of `expected`: a curve that rises
// quickly at first and levels off below kGifEstimateCeiling.
uint64_t GifProgressEstimate(double elapsedSeconds, double expectedSeconds);
