// One axis of a Trinamic TMCM three-axis module: a CiA 402 drive on logical
// device d of the module's node, with the host-defined PDO set of the module
// (indexes moved by 800h x d), profile position and homing from its
// construction on, and the module's emergency texts. Actual velocity and
// current cannot be read from the module.
#pragma once

#include "parlo/profiles/ds402/DriveDevice.h"

namespace Zub {
namespace Trinamic {

class PARLO_EXPORT CTmcmLogicalDrive : public DS402::CDriveDevice
{
public:
    CTmcmLogicalDrive(CRemoteDevice* node, unsigned char logicalDeviceIndex);

protected:
    int readRxPdoCommParam(unsigned char pdoNumber) override;
    // The fixed PDOs where the lists are empty, then the configuration.
    int setupPDOs() override;

public:
    ~CTmcmLogicalDrive() override;
    const char* getEmcyErrMsg(int code) const override;
    std::string getEmcyErrMsgEx(const CEmcyMsg& msg) const override;
    // Every RxPDO of the axis is a CTmcmRemoteRxPDO.
    CRemoteRxPDO* createRemoteRxPDO(unsigned char pdoNumber) override;

protected:
    DS402::COperationMode* createOperationMode(signed char modeId) override;

public:
    // Not supported by the module: 0, with a trace line.
    int readActualVelocity(int& velocity) override;
    int readActualCurrent(short& current) override;

private:
    int createRemoteRxPDOs();
    int createRemoteTxPDOs();
};

} // namespace Trinamic
} // namespace Zub
