#include "base/Core.h"
#include "window/UiInstall.h"

int main(int argc, char** argv)
{
    UiInstall::install();
    return Core::main(argc, argv);
}
