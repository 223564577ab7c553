#include "base/Core.h"

int main(int argc, char** argv)
{
    return Core::main(argc, argv);
}
