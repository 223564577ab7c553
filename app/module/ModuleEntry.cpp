// The window module's one entry: the program calls it right after loading the module.
#include "printing/AlarmPrinter.h"
#include "window/UiInstall.h"

extern "C" __attribute__((visibility("default"))) void tessaline_window_install()
{
    AlarmPrinter::installHooks();
    UiInstall::install();
}
