// A SYS TEC IOX4-8AI module: a CiA 404 device with eight 16-bit analog inputs
// whose values and status arrive in four fixed transmit PDOs.
#pragma once

#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Zub {

class PARLO_EXPORT CSysTecIOX4_8AI : public CDS404MeasurementDevice
{
public:
    explicit CSysTecIOX4_8AI(CRemoteDevice* device);
    ~CSysTecIOX4_8AI() override;

    // An INTEGER16 analog input block of 8 channels; 0.
    int setupFunctionBlocks() override;
    // The SYS TEC text, else the CiA 404 one.
    const char* getEmcyErrMsg(int code) const override;

    // The channel's operating mode (6112h) by SDO: 1 enabled, 0 disabled.
    // After the call the flag says whether the byte read, written or passed
    // is 1.
    int accessChannelEnabled(unsigned char channel, bool& enabled, eDataAccessType access);
    // 7130h, from the image while operational; meaningful on 0 only.
    int readAnalogValue(unsigned char channel, short& value);
    // 6150h.
    int readChannelStatus(unsigned char channel, unsigned char& status);

protected:
    // The PDO objects of setupRemoteDeviceTxPDOs; nothing written; 0.
    int setupPDOs() override;
    virtual void setupRemoteDeviceTxPDOs();
};

} // namespace Zub
