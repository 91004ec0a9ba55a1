#pragma once

// Whether a hardware H.264 encoder of FFmpeg really works here: an encoder
// counts only when it opens and encodes a small frame.

#include <string>
#include <vector>

// The encoders tried, in order: exactly the hardware encoders the engine
// tries for H.264, so a "yes" here means the engine really encodes in hardware.
std::vector<std::string> HwH264EncoderNames();

// Opens the named encoder and encodes one small black frame; false when
// FFmpeg lacks the encoder or anything on the way fails (no device, no
// driver, no session).
bool HwEncoderWorks(const std::string& name);

// True as soon as one of HwH264EncoderNames works.
bool AnyHwH264EncoderWorks();
