// The program as the tests run it when its retry pauses must pass in milliseconds: the same
// start-up, with every wait scaled by TESSALINE_TIME_SCALE. Built for the tests only; the
// station's program has no such switch.
#include "base/Core.h"
#include "base/Sleeper.h"
#include "printing/AlarmPrinter.h"
#include "window/UiInstall.h"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (const char* text = std::getenv("TESSALINE_TIME_SCALE")) {
        const double scale = std::atof(text);
        if (scale > 0.0 && scale < 1.0)
            Sleeper::install(std::make_shared<SteadySleeper>(scale));
    }
    AlarmPrinter::installHooks();
    UiInstall::install();
    return Core::main(argc, argv);
}
