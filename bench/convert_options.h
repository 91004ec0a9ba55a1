#pragma once

// Command-line options of the conversion driver, mapped onto MCConvertParam.

#include <string>

#include "engine/task_runner.h"

struct ConvertCommand {
    std::string src;
    std::string dst;
    MCConvertParam param;
};

// Fills command from the arguments after the program name. False with a
// reason in error when an argument is missing, unknown or not a number.
bool ParseConvertCommand(int argc, const char* const* argv, ConvertCommand& command,
                         std::string& error);

extern const char* const kConvertUsage;
