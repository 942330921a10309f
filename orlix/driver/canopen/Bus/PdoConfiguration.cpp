// Host-defined PDOs of a driver's logical device, from the device element's
// "PDOConfig": each "RPDO" and "TPDO" element with its number ("No"), the
// objects it maps ("Mapped", CiA 301 mapping values in hex) and for a TPDO
// its inhibit time and transmission type. The node receives them when the
// bus initialises it.
#include "orlix/driver/canopen/Bus/PdoConfiguration.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include <limits>
#include <string>
#include <vector>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

// The values of one "RPDO" or "TPDO" element, all read before its PDO is
// made: a value that does not convert must not leave a PDO with the values
// before it, which a later connect would keep.
struct SPdoElement
{
    unsigned char number = 0;
    // Absent, or a text that is no number.
    boost::optional<unsigned short> inhibit;
    boost::optional<unsigned short> txType;
    std::vector<unsigned int> mapping;
};

SPdoElement readPdoElement(const std::string& kind, const pt::ptree& attributes)
{
    SPdoElement element;
    const pt::ptree& no = attributes.get_child("No");
    const boost::optional<int> number = no.get_value_optional<int>();
    if (!number)
        ConfigurationKey::refuseValue(kind + " No", no.data(),
                                      ConfigurationKey::integerRangeText(std::numeric_limits<int>::min(),
                                                                         std::numeric_limits<int>::max()));
    element.number = static_cast<unsigned char>(*number & 0xFF);
    element.inhibit = attributes.get_optional<unsigned short>("Inhibit");
    element.txType = attributes.get_optional<unsigned short>("TxType");
    const std::string key = kind + " " + std::to_string(element.number) + " Mapped";
    for (const auto& attribute : attributes)
        if (attribute.first == "Mapped")
            element.mapping.push_back(static_cast<unsigned int>(
                ConfigurationKey::readUnsigned(key, attribute.second.data(), 16, 0xFFFFFFFF)));
    return element;
}

void readPdoElements(const pt::ptree& config)
{
    for (const auto& child : config)
        if (child.first == "RPDO" || child.first == "TPDO")
            readPdoElement(child.first, child.second.get_child("<xmlattr>"));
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

void mapObjects(Zub::IPDO* pdo, const std::vector<unsigned int>& mapping)
{
    // A mapping value the PDO does not take is dropped, as a node would.
    for (const unsigned int value : mapping)
        pdo->addMappingEntry(value);
}

// A PDO is built once per logical device: a second connect, or a second
// element of the same number, must not put a second PDO on its COB-ID. What
// is kept was built whole from a read element.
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

void checkPdoConfiguration(const pt::ptree& deviceElement)
{
    if (const boost::optional<const pt::ptree&> config = deviceElement.get_child_optional("PDOConfig"))
        readPdoElements(*config);
}

void ICANopenDeviceInterface::writePdoConfiguration()
{
    IDeviceInterface* device = deviceInterface();
    if (device == nullptr)
        return;
    const boost::optional<const pt::ptree&> config = device->properties().get_child_optional("PDOConfig");
    if (!config)
        return;
    // Checked when the configuration was read; a configuration error
    // anywhere would still stop before the first PDO is built.
    readPdoElements(*config);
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
    const SPdoElement element = readPdoElement("RPDO", attributes);
    if (isBuiltAlready(logicalDevice, Zub::CLogicalDevice::RX_PDO, element.number, deviceInterface()))
        return;
    // Through the logical device: a vendor drive may make its own RxPDO class.
    Zub::CRemoteRxPDO* pdo = logicalDevice->createRemoteRxPDO(element.number);
    mapObjects(pdo, element.mapping);
}

void ICANopenDeviceInterface::parseTPDOConfiguration(const pt::ptree& attributes)
{
    Zub::CLogicalDevice* logicalDevice = requireLogicalDevice();
    const SPdoElement element = readPdoElement("TPDO", attributes);
    if (isBuiltAlready(logicalDevice, Zub::CLogicalDevice::TX_PDO, element.number, deviceInterface()))
        return;
    Zub::CRemoteTxPDO* pdo = logicalDevice->createRemoteTxPDO(element.number);
    // Without "Inhibit" the node gets 0, not the TxPDO's own default.
    pdo->setInhibitTime(element.inhibit ? *element.inhibit : 0);
    if (element.txType)
        pdo->setTransmissionType(static_cast<unsigned char>(*element.txType & 0xFF));
    mapObjects(pdo, element.mapping);
}

} // namespace Orx
