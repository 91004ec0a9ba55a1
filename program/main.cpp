/*
 * Entry point that returns RunProgram's exit code to the system.
 */
#include "program/program_main.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
