#include "base/Core.h"

#include <QCoreApplication>

// Start-up sequence; grows with the modules it starts.
int Core::main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
