/*
 * Prints a notice that the main window is not built yet and exits with success.
 */
#include <cstdio>

int main()
{
    std::puts("Fernhollow Video Compressor: the main window is not built yet.\n"
              "The media engine and the base library can be used through the test suite "
              "(scripts/test.sh).");
    return 0;
}
