// Lumora1V20, the scope program.
#include "scope_program/startup.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
