// Shared pieces of the valve tests: configuration entries from XML text,
// a fake bus, and a recording digital output device that counts its reads
// and can be made to fail its writes.
#pragma once

#include "orlix/common/Exceptions.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/FakeIoDevices.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <string>

namespace OrxTest {

// The element <Device>body</Device>, attributes and children in document
// order, as the environment hands it to a device.
inline boost::property_tree::ptree deviceEntry(const std::string& body,
                                               const std::string& name = "V1")
{
    std::istringstream in("<Device Name=\"" + name + "\">" + body + "</Device>");
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree);
    return tree.get_child("Device");
}

inline std::shared_ptr<CFakeBus> fakeBus(bool connected)
{
    boost::property_tree::ptree entry;
    entry.put("Name", "ValveBus");
    auto bus = std::make_shared<CFakeBus>(entry);
    bus->setConnected(connected);
    return bus;
}

class CValveOutputDevice : public CFakeDigitalOutDevice
{
public:
    using CFakeDigitalOutDevice::CFakeDigitalOutDevice;

    // While set, writeOutputs journals "<name> failed writeOutputs <mask>
    // <values>" and throws CDeviceAccessException.
    void setFailWrites(bool fail) { m_failWrites = fail; }
    int readCount() const { return m_reads; }

    void writeOutputs(std::uint32_t mask, std::uint32_t values) override
    {
        if (m_failWrites) {
            journalCall(getName(), "failed writeOutputs " + std::to_string(mask) + " " +
                                       std::to_string(values));
            throw Orx::CDeviceAccessException(1);
        }
        CFakeDigitalOutDevice::writeOutputs(mask, values);
    }
    std::uint32_t readOutputs() override
    {
        ++m_reads;
        return CFakeDigitalOutDevice::readOutputs();
    }

private:
    std::atomic<bool> m_failWrites{false};
    std::atomic<int> m_reads{0};
};

} // namespace OrxTest
