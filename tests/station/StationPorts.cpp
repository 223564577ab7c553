// Built into the station tests' window module only: the serial ports named in
// TESSALINE_TEST_PORTS (device paths, ':' between them) are opened through termios, since the
// machine's serial library refuses pseudo-terminals. Installed as the module is loaded, before
// the program calls its entry.
#include "serial/SerialPortProvider.h"
#include "support/serial/ListedSerialPorts.h"

#include <QString>

#include <memory>

namespace {

const bool g_portsListed = [] {
    const QString ports = qEnvironmentVariable("TESSALINE_TEST_PORTS");
    if (ports.isEmpty())
        return false;
    QList<SerialPortInfo> listed;
    for (const QString& path : ports.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        listed.push_back({path});
    SerialPortProvider::install(std::make_shared<ListedSerialPorts>(listed));
    return true;
}();

} // namespace
