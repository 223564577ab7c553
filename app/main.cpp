#include "base/Core.h"
#include "printing/AlarmPrinter.h"
#include "window/UiInstall.h"

int main(int argc, char** argv)
{
    AlarmPrinter::installHooks();
    UiInstall::install();
    return Core::main(argc, argv);
}
