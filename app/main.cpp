#include "base/Core.h"
#include "printing/AlarmPrinter.h"

int main(int argc, char** argv)
{
    AlarmPrinter::installHooks();
    return Core::main(argc, argv);
}
