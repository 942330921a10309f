/*
 * Checks the factory base classes for buses, devices, I/O channels and CAN controllers, and the
 * parameter-saving call of the object dictionary interface. Small concrete factories override the
 * protected createObjectImpl, and the tests reach it through the public createObject, which takes
 * a property tree. The helper entry builds these trees, so the static name lookups can be tried
 * with and without a Name attribute and a child element. Log captures count construction and
 * destruction records. The last test uses a recording dictionary that keeps what it was asked to
 * write.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IObjectDictionaryInterface.h"

#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using OrxTest::CLogCapture;
using OrxTest::Iface::CNullBusFactory;

namespace {

class CChannelFactory : public Orx::IIoChannelFactory
{
public:
    std::string getTypeName() const override { return "OrxTest::CFakeChannel"; }

protected:
    Orx::IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& tree) override
    {
        // A tree that holds no channel name makes the lookup throw, so no channel is handed out.
        // The caller owns the returned object; the tests put it in a unique_ptr.
        return new OrxTest::Iface::CFakeChannel(channelNameFromProperties(tree));
    }
};

class CDeviceFactory : public Orx::IDeviceFactory
{
public:
    std::string getTypeName() const override { return "OrxTest::CFakeDevice"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& tree) override
    {
        return new OrxTest::Iface::CFakeDevice(deviceNameFromProperties(tree));
    }
};

class CControllerFactory : public Orx::ICANControllerFactory
{
public:
    std::string getTypeName() const override { return "OrxTest::CController"; }

protected:
    // Null is a permitted product: createObject hands it on to the caller instead of raising an
    // error.
    Zub::ICANController* createObjectImpl(const boost::property_tree::ptree&) override { return nullptr; }
};

// A null argument leaves that part out of the tree, while an empty string creates it with empty
// text. The name lookups treat these two cases differently, so the tests need both.
boost::property_tree::ptree entry(const char* nameAttribute, const char* elementKey, const char* elementText)
{
    boost::property_tree::ptree tree;
    // Boost's XML reader stores attributes under this child key, so the tree looks like one read
    // from an element with a Name attribute.
    if (nameAttribute)
        tree.put("<xmlattr>.Name", nameAttribute);
    // elementText is used only together with a key and must not be null then.
    if (elementKey)
        tree.put(elementKey, elementText);
    return tree;
}

} // namespace

TEST(FactoryInterfaceTest, ConstructionAndDestructionAreTraced)
{
    // Declared outside the inner block so that it is still capturing when the factories are
    // destroyed at the block's end.
    CLogCapture log("CtorDtorLogger");
    {
        CNullBusFactory bus;
        CDeviceFactory device;
        CChannelFactory channel;
        CControllerFactory controller;
        CNullBusFactory copy(bus);
        // Assignment neither creates nor destroys an object, so it must add nothing to the counts
        // below.
        copy = bus;
    }
    // The copy logs no construction record, but its destruction is traced.
    EXPECT_EQ(1, log.count("CTOR IBusFactory"));
    // bus and copy both end with the block: two destructions against one traced construction.
    EXPECT_EQ(2, log.count("DTOR IBusFactory"));
    for (const std::string name : {"IDeviceFactory", "IIoChannelFactory", "ICANControllerFactory"}) {
        EXPECT_EQ(1, log.count("CTOR " + name)) << name;
        EXPECT_EQ(1, log.count("DTOR " + name)) << name;
    }
}

TEST(FactoryInterfaceTest, CreateObjectReturnsWhatTheImplementationBuilds)
{
    CNullBusFactory busFactory;
    Orx::IBusFactory& asBusFactory = busFactory;
    EXPECT_EQ(nullptr, asBusFactory.createObject(boost::property_tree::ptree()));

    CControllerFactory controllerFactory;
    EXPECT_EQ(nullptr, controllerFactory.createObject(boost::property_tree::ptree()));

    CDeviceFactory deviceFactory;
    // The unique_ptr deletes the device through its interface pointer.
    std::unique_ptr<Orx::IDeviceInterface> device(
        deviceFactory.createObject(entry("Pump1", nullptr, nullptr)));
    ASSERT_TRUE(device);
    EXPECT_EQ("Pump1", device->getName());

    CChannelFactory channelFactory;
    std::unique_ptr<Orx::IIoChannelInterface> channel(
        channelFactory.createObject(entry("AIn1", nullptr, nullptr)));
    ASSERT_TRUE(channel);
    EXPECT_EQ("AIn1", channel->getName());
}

TEST(FactoryInterfaceTest, DeviceNamePrefersANonEmptyNameAttribute)
{
    using Orx::IDeviceFactory;
    EXPECT_EQ("Attr", IDeviceFactory::deviceNameFromProperties(entry("Attr", "DeviceName", "Elem")));
    // An empty attribute counts as absent, so the element supplies the name.
    EXPECT_EQ("Elem", IDeviceFactory::deviceNameFromProperties(entry("", "DeviceName", "Elem")));
    EXPECT_EQ("Elem", IDeviceFactory::deviceNameFromProperties(entry(nullptr, "DeviceName", "Elem")));
    EXPECT_THROW(IDeviceFactory::deviceNameFromProperties(entry(nullptr, nullptr, nullptr)),
                 boost::property_tree::ptree_bad_path);
    // An empty attribute without an element to fall back on is an error too; the lookup does not
    // return an empty name from it.
    EXPECT_THROW(IDeviceFactory::deviceNameFromProperties(entry("", nullptr, nullptr)),
                 boost::property_tree::ptree_bad_path);
}

TEST(FactoryInterfaceTest, ChannelNamePrefersTheChannelNameElement)
{
    using Orx::IIoChannelFactory;
    // Here the order is the reverse of that for devices, and presence decides, not content: an
    // empty ChannelName element still wins over "Attr" and gives an empty name.
    EXPECT_EQ("", IIoChannelFactory::channelNameFromProperties(entry("Attr", "ChannelName", "")));
    EXPECT_EQ("Elem", IIoChannelFactory::channelNameFromProperties(entry("Attr", "ChannelName", "Elem")));
    // The attribute counts only when the element is missing altogether.
    EXPECT_EQ("Attr", IIoChannelFactory::channelNameFromProperties(entry("Attr", nullptr, nullptr)));
    EXPECT_THROW(IIoChannelFactory::channelNameFromProperties(entry(nullptr, nullptr, nullptr)),
                 boost::property_tree::ptree_bad_path);
}

namespace {

// Keeps the arguments of the latest write only; a second write overwrites them. With fail set, the
// write throws after recording.
class CRecordingObjectDictionary : public Orx::IObjectDictionaryInterface
{
public:
    unsigned int readObjDicEntry(void*, unsigned int, unsigned short, unsigned char, bool) override { return 0; }
    unsigned int writeObjDicEntry(const void* data, unsigned int bufSize, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override
    {
        // Copied with an explicit length, so the record outlives the caller's buffer and may
        // contain zero bytes.
        bytes.assign(static_cast<const char*>(data), bufSize);
        // The parameters hide the fields of the same name, hence this-> in these assignments.
        this->index = index;
        this->subIndex = subIndex;
        this->adjustEndian = adjustEndian;
        if (fail)
            throw std::runtime_error("write failed");
        return bufSize;
    }
    void setCommState(const Orx::CCommunicationStateRequest&) override {}

    std::string bytes;
    unsigned short index = 0;
    unsigned char subIndex = 0;
    // Starts as true so that the later check for false proves the value came from the call.
    bool adjustEndian = true;
    bool fail = false;
};

} // namespace

TEST(ObjectDictionaryInterfaceTest, StoreParametersWritesSaveSignature)
{
    CRecordingObjectDictionary dictionary;
    dictionary.storeParameters();
    EXPECT_EQ(std::string("\x73\x61\x76\x65", 4), dictionary.bytes);
    EXPECT_EQ(0x1010, dictionary.index);
    EXPECT_EQ(1, dictionary.subIndex);
    // The bytes must reach the device in exactly the order compared above, so no endian conversion
    // may be requested.
    EXPECT_FALSE(dictionary.adjustEndian);

    dictionary.fail = true;
    // A failed write has to reach the caller of storeParameters as the original kind of exception.
    EXPECT_THROW(dictionary.storeParameters(), std::runtime_error);
}
