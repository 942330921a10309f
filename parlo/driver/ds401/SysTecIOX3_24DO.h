// A SYS TEC IOX3-24DO module: 24 digital outputs in three 8-bit objects
// (6200h sub 1-3), carried by one fixed receive PDO, with SYS TEC emergency
// texts.
#pragma once

#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

namespace Zub {

class PARLO_EXPORT CSysTecIOX3_24DO : public CDS401GenericIoDevice
{
public:
    static constexpr unsigned short OUTPUT_LINES = 24;

    explicit CSysTecIOX3_24DO(CRemoteDevice* device);
    ~CSysTecIOX3_24DO() override;

    // The digital outputs of the module, without asking it; 0.
    int setupFunctionalities() override;
    // Lines 8 x channel to 8 x channel + 7; -517 before the set-up.
    int writeOutput(unsigned char channel, unsigned char value);
    // The SYS TEC text, else the CiA 401 one.
    const char* getEmcyErrMsg(int code) const override;

protected:
    // RxPDO 0 with 6200h sub 1, 2, 3, then every PDO configuration written.
    int setupPDOs() override;
};

} // namespace Zub
