// What every CANopen driver offers beyond its device interface: object
// dictionary access of its node by SDO, NMT commands to its node, node id,
// identity and emergency texts, and the two configuration steps the bus runs
// while it initialises the node ("PDOConfig", then "ObjDictEntries").
//
// A thin layer over the stack: negative stack results leave as exceptions,
// each logged on "ExceptionLogger" first. The operations take no lock;
// drivers that keep several accesses together hold the device-access lock.
#pragma once

#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Zub {
class CEmcyMsg;
class CIdentityObject;
class CLogicalDevice;
class CRemoteDevice;
} // namespace Zub

namespace Orx {

class IDeviceInterface;

class ORLIX_CANOPEN_EXPORT ICANopenDeviceInterface : public IObjectDictionaryInterface
{
public:
    ICANopenDeviceInterface() = default;

    // Always by SDO, the profile range moved to the driver's logical device.
    // Return the requested size. A read hands the stack at most 65535 bytes;
    // a write of more sends nothing and fails with code 22. Failures throw
    // CSdoTransferException naming the index as given.
    unsigned int readObjDicEntry(void* data, unsigned int size, unsigned short index, unsigned char subIndex,
                                 bool adjustEndian) override;
    unsigned int writeObjDicEntry(const void* data, unsigned int size, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    // The low eight bits of the request's id as NMT command to this node only.
    void setCommState(const CCommunicationStateRequest& request) override;
    // The stack's logical device the driver works on.
    virtual Zub::CLogicalDevice* getCANopenDevice() const = 0;
    // The same object as device; null when it is none.
    virtual IDeviceInterface* deviceInterface();
    virtual unsigned int getNodeId();
    // Writes the entries of "ObjDictEntries" to the node, all parsed first.
    virtual void writePreconfiguredObjDictEntries();
    // Builds the PDOs of "PDOConfig" on the logical device (once: PDOs that
    // the logical device holds already are not made again). Every element is
    // read first, as checkPdoConfiguration reads it: a value that does not
    // convert throws before any PDO is made, so none is left half-mapped.
    virtual void writePdoConfiguration();

    // 1018h of the node, as the node holds or reads it.
    Zub::CIdentityObject readIdentity();
    // "0x<code> - <text> [Error Register: 0x<reg> Manuf. Error Field: 0x<field>]";
    // without the bracket for code 0.
    std::string getDevErrMsgEx(const Zub::CEmcyMsg& msg);

protected:
    // Never deleted through this interface.
    ~ICANopenDeviceInterface() = default;
    ICANopenDeviceInterface(const ICANopenDeviceInterface&) = default;
    ICANopenDeviceInterface& operator=(const ICANopenDeviceInterface&) = default;

    // The logical device and its node; CDeviceAccessException (code 19)
    // when the driver has none.
    Zub::CLogicalDevice* requireLogicalDevice() const;
    Zub::CRemoteDevice* requireNode() const;

private:
    void parseRPDOConfiguration(const boost::property_tree::ptree& attributes);
    void parseTPDOConfiguration(const boost::property_tree::ptree& attributes);
};

} // namespace Orx
