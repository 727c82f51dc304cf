// KelvarV54, the temperature-compensation program.
#include "compensation_program/startup.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
