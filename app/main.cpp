#include "ProgramModule.h"

#include "base/Core.h"
#include "base/FreeHeap.h"

int main(int argc, char** argv)
{
    // A start without arguments is a station's, which runs for weeks; a command-line alarm
    // ends within seconds and keeps its start as short as it can.
    if (argc <= 1)
        restartWithoutThreadCaches(argv);
    ProgramModule::installLoaders();
    return Core::main(argc, argv);
}
