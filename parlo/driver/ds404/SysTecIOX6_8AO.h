// A SYS TEC IOX6-8AO module: a CiA 404 device with eight 16-bit analog
// outputs carried by two fixed receive PDOs.
#pragma once

#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Zub {

class PARLO_EXPORT CSysTecIOX6_8AO : public CDS404MeasurementDevice
{
public:
    explicit CSysTecIOX6_8AO(CRemoteDevice* device);
    ~CSysTecIOX6_8AO() override;

    // An INTEGER16 analog output block of 8 channels; 0.
    int setupFunctionBlocks() override;
    // The SYS TEC text, else the CiA 404 one.
    const char* getEmcyErrMsg(int code) const override;

    // 7300h sub channel + 1, sent at once while mapped and operational,
    // else by SDO; -517 before the set-up.
    int writeAnalogOutput(unsigned char channel, short value);

protected:
    // The PDO objects of setupRemoteDeviceRxPDOs; nothing written; 0.
    int setupPDOs() override;
    // RxPDO 0 with 7300h sub 1-4, RxPDO 1 with sub 5-8, two bytes each.
    virtual void setupRemoteDeviceRxPDOs();
};

} // namespace Zub
