#include "ProgramModule.h"

#include "base/Core.h"

int main(int argc, char** argv)
{
    ProgramModule::installLoaders();
    return Core::main(argc, argv);
}
