/*
 * Stands in for a real device behind the bus C API, keeping all its state in public members that a
 * test sets and inspects directly. Each device operation passes through one failure hook before it
 * does its work, and the dictionary operations log themselves ahead of that hook. Writes and reads
 * share a single byte buffer whatever index they name, so a read returns what the last write
 * stored.
 */
#include "tests/orlix/c_api/BusApiTestDevice.h"

#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/core/Environment.h"

#include <algorithm>
#include <cstring>

namespace OrxTest {

Orx::CNameServer<CBusApiTestDevice*>& CBusApiTestDevice::nameServer()
{
    // Built on the first call, so it exists before the first constructor registers a device with
    // it.
    static Orx::CNameServer<CBusApiTestDevice*> server;
    return server;
}

CBusApiTestDevice::CBusApiTestDevice(const std::string& name, bool hasDictionary)
    : Orx::CNameServerRegistrator<CBusApiTestDevice*>(nameServer(), name, this),
      Orx::IDeviceInterface(name), m_hasDictionary(hasDictionary)
{
}

CBusApiTestDevice::~CBusApiTestDevice() = default;

CBusApiTestDevice* CBusApiTestDevice::addToConfiguration(const std::string& name,
                                                         bool hasDictionary)
{
    auto device = std::make_shared<CBusApiTestDevice>(name, hasDictionary);
    Orx::CEnvironment::getInstance()->deviceRegistry().put(device);
    // The pointer does not own the device; it stays valid only while a shared owner such as the
    // registry holds it.
    return device.get();
}

dev_hdl CBusApiTestDevice::nameServedHandle() const
{
    // The cast selects the base part whose address becomes the handle. Base parts lie at different
    // addresses, so this handle and deviceHandle() are not interchangeable.
    return Orx::CApi::handleOf(static_cast<const Orx::INameServedObject*>(this));
}

dev_hdl CBusApiTestDevice::deviceHandle() const
{
    return Orx::CApi::handleOf(static_cast<const Orx::IDeviceInterface*>(this));
}

void CBusApiTestDevice::failIfAsked() const
{
    // Calling an empty std::function would throw std::bad_function_call, so an unset hook is
    // skipped.
    if (failure)
        failure();
}

uint32_t CBusApiTestDevice::readLastDevErr()
{
    failIfAsked();
    return lastError;
}

std::string CBusApiTestDevice::getDevErrMsg(uint32_t error) const
{
    failIfAsked();
    return "Test device error " + std::to_string(error);
}

Orx::IObjectDictionaryInterface* CBusApiTestDevice::getObjectDictionaryInterface()
{
    failIfAsked();
    return m_hasDictionary ? this : nullptr;
}

void CBusApiTestDevice::setDeviceProperty(int id, double value)
{
    failIfAsked();
    if (id != 7)
        Orx::IDeviceInterface::setDeviceProperty(id, value);
    property7 = value;
}

double CBusApiTestDevice::deviceProperty(int id) const
{
    failIfAsked();
    if (id != 7)
        return Orx::IDeviceInterface::deviceProperty(id);
    return property7;
}

unsigned int CBusApiTestDevice::readObjDicEntry(void* data, unsigned int bufSize,
                                                unsigned short index, unsigned char subIndex,
                                                bool adjustEndian)
{
    // Recorded before the hook runs, so a call that throws still appears in the list.
    dictionaryCalls.push_back({"read", index, subIndex, adjustEndian, bufSize, 0});
    failIfAsked();
    // With bufSize 4 and a 2-byte entry, 2 bytes are copied, the last 2 stay untouched, and 4 is
    // returned.
    const std::size_t n = std::min<std::size_t>(bufSize, entry.size());
    if (n > 0)
        std::memcpy(data, entry.data(), n);
    return bufSize;
}

unsigned int CBusApiTestDevice::writeObjDicEntry(const void* data, unsigned int bufSize,
                                                 unsigned short index, unsigned char subIndex,
                                                 bool adjustEndian)
{
    dictionaryCalls.push_back({"write", index, subIndex, adjustEndian, bufSize, 0});
    failIfAsked();
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data gives an empty range, which clears the entry.
    entry.assign(bytes, bytes + (bytes != nullptr ? bufSize : 0));
    return bufSize;
}

void CBusApiTestDevice::setCommState(const Orx::CCommunicationStateRequest& request)
{
    dictionaryCalls.push_back({"commState", 0, 0, false, 0, request.getId()});
    failIfAsked();
}

} // namespace OrxTest
