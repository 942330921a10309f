// A controller node built on a BeagleBone Black board: a CiA 404 device with
// REAL32 analog inputs (8), analog outputs (2) and controllers (2), and two
// digital output lines.
#pragma once

#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Zub {

class PARLO_EXPORT CBeagleboneBlackController : public CDS404MeasurementDevice
{
public:
    explicit CBeagleboneBlackController(CRemoteDevice* device);
    ~CBeagleboneBlackController() override;

    // The four blocks, without asking the node; 0.
    int setupFunctionBlocks() override;
};

} // namespace Zub
