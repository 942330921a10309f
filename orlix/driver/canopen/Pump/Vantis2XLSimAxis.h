// The simulated 2VI pump axis: the simulation's axis with the 2VI service
// interface. Its object dictionary accepts every access and does nothing, so
// force limits and software limits cost nothing and read back as 0.
#pragma once

#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/driver/canopen/Pump/Vantis2XLAxisBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/SimDeviceFactory.h"

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantis2XLSimAxis : public CSimAxis,
                                               public CVantis2XLAxisBase<CSimAxis>,
                                               public IObjectDictionaryInterface
{
public:
    explicit CVantis2XLSimAxis(const std::string& name);
    ~CVantis2XLSimAxis() override;

    // A stop also ends a running complex task (at its next processing).
    void stopMove() override;
    void stopQuickly() override;
    // Aims at the current limits, so a task's forward move in service mode
    // reaches the service maximum as on the real axis.
    void moveToLimit(double velocity) override;
    double maxPosition() override;
    double maxVelocity() override;
    // The simulated axis's keys, then the four service keys.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    void disconnectFromDevice() override;
    std::string getDevErrMsg(std::uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

    void resetAbsoluteEncoderPosition() override;
    void resetAbsoluteEncoderError() override;

    unsigned int readObjDicEntry(void* data, unsigned int bufSize, unsigned short index, unsigned char subIndex,
                                 bool adjustEndian) override;
    unsigned int writeObjDicEntry(const void* data, unsigned int bufSize, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    void setCommState(const CCommunicationStateRequest& request) override;

    IDeviceInterface* device() override;
};

// "Orx::CVantis2XLSimAxis" on the bus "SimulatedBus".
class ORLIX_CANOPEN_EXPORT CVantis2XLSimAxisFactory : public CSimDeviceFactory
{
public:
    ~CVantis2XLSimAxisFactory() override;
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
