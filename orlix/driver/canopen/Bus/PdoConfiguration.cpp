// Host-defined PDOs of a driver's logical device, from the device element's
// "PDOConfig": each "RPDO" and "TPDO" element with its number ("No"), the
// objects it maps ("Mapped", CiA 301 mapping values in hex) and for a TPDO
// its inhibit time and transmission type. The node receives them when the
// bus initialises it.
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/Bus/PreconfiguredObjDicEntry.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

unsigned char pdoNumberOf(const pt::ptree& attributes)
{
    return static_cast<unsigned char>(attributes.get<int>("No") & 0xFF);
}

bool holdsPdo(const Zub::CLogicalDevice* device, Zub::CLogicalDevice::ePdoType type, unsigned char number)
{
    const Zub::CPdoList* list = device->pdoList(type);
    if (list == nullptr)
        return false;
    for (const Zub::IPDO* pdo : list->items())
        if (pdo != nullptr && pdo->getPdoNum() == number)
            return true;
    return false;
}

void mapObjects(Zub::IPDO* pdo, const pt::ptree& attributes)
{
    // A mapping value the PDO does not take is dropped, as a node would.
    for (const auto& attribute : attributes)
        if (attribute.first == "Mapped")
            pdo->addMappingEntry(from_string<unsigned int>(attribute.second.data(), std::hex));
}

// A PDO is built once per logical device: a second connect, or a second
// element of the same number, must not put a second PDO on its COB-ID.
bool isBuiltAlready(const Zub::CLogicalDevice* device, Zub::CLogicalDevice::ePdoType type, unsigned char number,
                    const IDeviceInterface* owner)
{
    if (!holdsPdo(device, type, number))
        return false;
    LOG4CPLUS_DEBUG(cfgLogger(), (type == Zub::CLogicalDevice::RX_PDO ? "RPDO " : "TPDO ")
                                     << unsigned(number) << " of device " << (owner ? owner->getName() : "")
                                     << " exists already and is kept");
    return true;
}

} // namespace

void ICANopenDeviceInterface::writePdoConfiguration()
{
    IDeviceInterface* device = deviceInterface();
    if (device == nullptr)
        return;
    const boost::optional<const pt::ptree&> config = device->properties().get_child_optional("PDOConfig");
    if (!config)
        return;
    requireNode()->setInitPdoMappingFromDev(false);
    // All RxPDOs before any TxPDO.
    for (const auto& child : *config)
        if (child.first == "RPDO")
            parseRPDOConfiguration(child.second.get_child("<xmlattr>"));
    for (const auto& child : *config)
        if (child.first == "TPDO")
            parseTPDOConfiguration(child.second.get_child("<xmlattr>"));
}

void ICANopenDeviceInterface::parseRPDOConfiguration(const pt::ptree& attributes)
{
    Zub::CLogicalDevice* logicalDevice = requireLogicalDevice();
    const unsigned char number = pdoNumberOf(attributes);
    if (isBuiltAlready(logicalDevice, Zub::CLogicalDevice::RX_PDO, number, deviceInterface()))
        return;
    // Through the logical device: a vendor drive may make its own RxPDO class.
    Zub::CRemoteRxPDO* pdo = logicalDevice->createRemoteRxPDO(number);
    mapObjects(pdo, attributes);
}

void ICANopenDeviceInterface::parseTPDOConfiguration(const pt::ptree& attributes)
{
    Zub::CLogicalDevice* logicalDevice = requireLogicalDevice();
    const unsigned char number = pdoNumberOf(attributes);
    if (isBuiltAlready(logicalDevice, Zub::CLogicalDevice::TX_PDO, number, deviceInterface()))
        return;
    Zub::CRemoteTxPDO* pdo = logicalDevice->createRemoteTxPDO(number);
    // Without "Inhibit" the node gets 0, not the TxPDO's own default.
    const boost::optional<unsigned short> inhibit = attributes.get_optional<unsigned short>("Inhibit");
    pdo->setInhibitTime(inhibit ? *inhibit : 0);
    if (const boost::optional<unsigned short> type = attributes.get_optional<unsigned short>("TxType"))
        pdo->setTransmissionType(static_cast<unsigned char>(*type & 0xFF));
    mapObjects(pdo, attributes);
}

} // namespace Orx
