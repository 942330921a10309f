#include "orlix/core/IObjectDictionaryInterface.h"

namespace Orx {

void IObjectDictionaryInterface::storeParameters()
{
    // CiA 301 object 1010h sub-index 1: writing the signature "save" stores
    // all parameters in the device's non-volatile memory.
    static const char signature[4] = {'s', 'a', 'v', 'e'};
    writeObjDicEntry(signature, 4, 0x1010, 1, false);
}

} // namespace Orx
