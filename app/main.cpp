#include "WindowModule.h"

#include "base/Core.h"

int main(int argc, char** argv)
{
    WindowModule::installLoaders();
    return Core::main(argc, argv);
}
