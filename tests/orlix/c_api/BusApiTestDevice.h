// A device for the bus C API tests: name-served, with an object dictionary
// that records every call, one numbered property, and a failure that a test
// can make every operation raise. It enters the device registry of the
// current environment when asked to, like a device of a configuration.
#pragma once

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/common/NameServer.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IObjectDictionaryInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OrxTest {

class CBusApiTestDevice : public Orx::CNameServerRegistrator<CBusApiTestDevice*>,
                          public Orx::IDeviceInterface,
                          public Orx::IObjectDictionaryInterface
{
public:
    struct CDictionaryCall
    {
        std::string operation;  // "read", "write" or "commState"
        unsigned short index = 0;
        unsigned char subIndex = 0;
        bool adjustEndian = false;
        unsigned int size = 0;
        int request = 0;        // commState only
    };

    static Orx::CNameServer<CBusApiTestDevice*>& nameServer();

    explicit CBusApiTestDevice(const std::string& name, bool hasDictionary = true);
    ~CBusApiTestDevice() override;

    // Builds a device and puts it into the current environment's device
    // registry, which then owns it.
    static CBusApiTestDevice* addToConfiguration(const std::string& name,
                                                 bool hasDictionary = true);

    // The handle of the name-served part and the device-interface address.
    dev_hdl nameServedHandle() const;
    dev_hdl deviceHandle() const;

    // Run first by every operation below; throws whatever the test chose.
    std::function<void()> failure;
    std::vector<CDictionaryCall> dictionaryCalls;
    // What a read hands out, byte by byte; a write stores its bytes here.
    std::vector<unsigned char> entry;
    uint32_t lastError = 0;
    double property7 = 0.0;

    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    // Property 7 is known, every other id is refused by the base.
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    unsigned int readObjDicEntry(void* data, unsigned int bufSize, unsigned short index,
                                 unsigned char subIndex, bool adjustEndian) override;
    unsigned int writeObjDicEntry(const void* data, unsigned int bufSize, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    void setCommState(const Orx::CCommunicationStateRequest& request) override;

private:
    void failIfAsked() const;

    bool m_hasDictionary;
};

} // namespace OrxTest
