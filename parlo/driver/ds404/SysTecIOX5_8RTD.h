// A SYS TEC IOX5-8RTD module: a CiA 404 device with eight 16-bit resistance
// thermometer inputs whose values and status arrive in four fixed transmit
// PDOs.
#pragma once

#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Zub {

class PARLO_EXPORT CSysTecIOX5_8RTD : public CDS404MeasurementDevice
{
public:
    explicit CSysTecIOX5_8RTD(CRemoteDevice* device);
    ~CSysTecIOX5_8RTD() override;

    // An INTEGER16 analog input block of 8 channels; 0.
    int setupFunctionBlocks() override;
    // The SYS TEC text, else the CiA 404 one.
    const char* getEmcyErrMsg(int code) const override;

    // 7130h, from the image while operational; meaningful on 0 only.
    int readTemperature(unsigned char channel, short& value);
    // 6150h.
    int readChannelStatus(unsigned char channel, unsigned char& status);

protected:
    // The PDO objects of setupRemoteDeviceTxPDOs; nothing written; 0.
    int setupPDOs() override;
    virtual void setupRemoteDeviceTxPDOs();
};

} // namespace Zub
