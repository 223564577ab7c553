// The program as the station tests run it: the same start-up, with the serial ports named in
// TESSALINE_TEST_PORTS (device paths, ':' between them) opened through termios, since the
// machine's serial library refuses pseudo-terminals. Built for the tests only.
#include "base/Core.h"
#include "printing/AlarmPrinter.h"
#include "serial/SerialPortProvider.h"
#include "support/serial/ListedSerialPorts.h"
#include "window/UiInstall.h"

#include <QString>

#include <memory>

int main(int argc, char** argv)
{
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
