// The program as the station tests run it: the station's own start-up and modules, with every
// wait scaled by TESSALINE_TIME_SCALE when it is set (fault and quiet-week tests). Its window
// module opens the test's serial ports (StationPorts.cpp). Built for the tests only.
#include "ProgramModule.h"

#include "base/Core.h"
#include "base/FreeHeap.h"
#include "base/Sleeper.h"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc <= 1)
        restartWithoutThreadCaches(argv); // as the station's program does
    if (const char* text = std::getenv("TESSALINE_TIME_SCALE")) {
        const double scale = std::atof(text);
        if (scale > 0.0 && scale < 1.0)
            Sleeper::install(std::make_shared<SteadySleeper>(scale));
    }
    ProgramModule::installLoaders();
    return Core::main(argc, argv);
}
