// A program that links orlix_local and does nothing else: loading the library
// (which connects its registration to the environment) must let it start and
// end cleanly.
#include "orlix/driver/local/LocalFactoriesRegistration.h"

int main()
{
    // Keeps the library among the program's dependencies without calling it.
    void (*volatile registration)() = &Orx::registerLocalPlugin;
    return registration != nullptr ? 0 : 1;
}
