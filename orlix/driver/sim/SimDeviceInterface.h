// Base of the simulated I/O and controller devices. Every operation that
// stands for device traffic first checks that the device's simulated bus is
// connected; the object dictionary is a store in memory.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Zub {
class CMutex;
}

namespace Orx {

class CSimBus;
class CSimObjectDictionary;

class ORLIX_SIM_EXPORT CSimDeviceInterface : public IDeviceInterface,
                                             public IObjectDictionaryInterface
{
public:
    explicit CSimDeviceInterface(const std::string& name);
    ~CSimDeviceInterface() override;

    // The recursive device-access lock; no operation of this base takes it.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // The bus check, nothing else.
    void connectToDevice() override;
    // Bus check; a simulated device never reports a device error.
    uint32_t readLastDevErr() override;
    // "unknown error" for every code.
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

    // Bus check, then the store; both return bufSize whatever was copied.
    unsigned int readObjDicEntry(void* data, unsigned int bufSize, unsigned short index,
                                 unsigned char subIndex, bool adjustEndian) override;
    unsigned int writeObjDicEntry(const void* data, unsigned int bufSize, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    // Bus check, then only logged.
    void setCommState(const CCommunicationStateRequest& request) override;

    // Preloads an entry without bus check or log, e.g. while configuring.
    // index is the packed (index << 16) | sub-index address.
    void addObjDicEntry(const void* data, unsigned int size, uint32_t index);
    // The simulated bus the device was put on; null on no bus or another kind.
    CSimBus* simBus() const;

protected:
    // The bus check of every guarded operation: throws the bus's
    // CDeviceAccessException unless the simulated bus is connected; a device
    // on no simulated bus is refused the same way.
    void checkBus() const;

private:
    std::unique_ptr<Zub::CMutex> m_Mutex;
    std::unique_ptr<CSimObjectDictionary> m_ObjectDictionary;
};

} // namespace Orx
