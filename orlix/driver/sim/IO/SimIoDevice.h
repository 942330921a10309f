// A simulated multi-I/O device: up to four simulated I/O objects (analog in,
// analog out, digital in, digital out) under the names its configuration
// gives ("AnalogInName", "AnalogOutName", "DigitalInName", "DigitalOutName").
// The objects are created by the first setProperties that names them and
// stay for the device's life. The device itself makes no bus check; its I/O
// objects do.
#pragma once

#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/io/IMultiIoInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Orx {

class CSimIoDevicePrivate;

class ORLIX_SIM_EXPORT CSimIoDevice : public IMultiIoInterface, public IObjectDictionaryInterface
{
public:
    explicit CSimIoDevice(const std::string& name);
    // Deletes the I/O objects, then the device-access lock they may use.
    ~CSimIoDevice() override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // Keeps the subtree (the product type stays undefined), then creates the
    // I/O objects that are named and still missing.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Only logged.
    void connectToDevice() override;
    // Logged; always 0.
    uint32_t readLastDevErr() override;
    // "unknown" for every code.
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

    IAnalogInInterface* AnalogIn() override;
    IAnalogOutInterface* AnalogOut() override;
    IDigitalInInterface* DigIn() override;
    IDigitalOutInterface* DigOut() override;

    // No dictionary: reads leave data untouched, writes are dropped; both
    // are logged and return bufSize.
    unsigned int readObjDicEntry(void* data, unsigned int bufSize, unsigned short index,
                                 unsigned char subIndex, bool adjustEndian) override;
    unsigned int writeObjDicEntry(const void* data, unsigned int bufSize, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    void setCommState(const CCommunicationStateRequest& request) override;

protected:
    virtual void createIoInterfaces();

    // The owned I/O objects, for derived devices that create them.
    void setAnalogIn(std::unique_ptr<IAnalogInInterface> object);
    void setAnalogOut(std::unique_ptr<IAnalogOutInterface> object);
    void setDigitalIn(std::unique_ptr<IDigitalInInterface> object);
    void setDigitalOut(std::unique_ptr<IDigitalOutInterface> object);

private:
    std::unique_ptr<CSimIoDevicePrivate> d;
};

} // namespace Orx
