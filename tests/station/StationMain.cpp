// The program as the station tests run it: the same start-up, with the serial ports named in
// TESSALINE_TEST_PORTS (device paths, ':' between them) opened through termios, since the
// machine's serial library refuses pseudo-terminals, and every wait scaled by
// TESSALINE_TIME_SCALE when it is set (fault and quiet-week tests). Built for the tests only.
#include "base/Core.h"
#include "base/FreeHeap.h"
#include "base/Sleeper.h"
#include "printing/AlarmPrinter.h"
#include "serial/SerialPortProvider.h"
#include "support/serial/ListedSerialPorts.h"
#include "window/UiInstall.h"

#include <QString>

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
    const QString ports = qEnvironmentVariable("TESSALINE_TEST_PORTS");
    if (!ports.isEmpty()) {
        QList<SerialPortInfo> listed;
        for (const QString& path : ports.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            listed.push_back({path});
        SerialPortProvider::install(std::make_shared<ListedSerialPorts>(listed));
    }
    AlarmPrinter::installHooks();
    UiInstall::install();
    return Core::main(argc, argv);
}
