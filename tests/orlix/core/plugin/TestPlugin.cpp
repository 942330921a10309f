// Plug-in libraries for the plug-in loader tests. One source, built in three
// forms:
//   default                         exports both entry points and registers a
//                                   bus and a device factory;
//   TEST_PLUGIN_WITHOUT_VERSION     lacks "getEngineVersion";
//   TEST_PLUGIN_EMPTY_TYPE_NAME     registers a bus factory without a type name;
//   TEST_PLUGIN_WITH_EVENTS         connects to the environment's
//                                   registerFactories() and queues an event of
//                                   a kind of its own from there.
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IPluginManager.h"

#if defined(TEST_PLUGIN_WITH_EVENTS)
#include "orlix/common/Event.h"
#include "orlix/core/Environment.h"

#include <memory>
#endif

#include <string>

namespace {

class CTestBusFactory : public Orx::IBusFactory
{
public:
    explicit CTestBusFactory(const std::string& typeName) : m_typeName(typeName) {}
    std::string getTypeName() const override { return m_typeName; }

protected:
    Orx::IBus* createObjectImpl(const boost::property_tree::ptree&) override { return nullptr; }

private:
    std::string m_typeName;
};

class CTestDeviceFactory : public Orx::IDeviceFactory
{
public:
    std::string getTypeName() const override { return "OrxTest::CPluginDevice"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree&) override
    {
        return nullptr;
    }
};

#if defined(TEST_PLUGIN_WITH_EVENTS)
class CPluginEvent : public Orx::CEvent
{
public:
    std::string toString() const override { return "plug-in event"; }
};

void queuePluginEvent()
{
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CPluginEvent>();
    Orx::CEnvironment::getInstance()->signalEvent(event);
}
#endif

} // namespace

#if defined(__GNUC__)
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if !defined(TEST_PLUGIN_WITHOUT_VERSION)
TEST_PLUGIN_EXPORT int getEngineVersion()
{
    return 1;
}
#endif

TEST_PLUGIN_EXPORT void registerPlugin(Orx::IPluginManager* manager)
{
#if defined(TEST_PLUGIN_EMPTY_TYPE_NAME)
    manager->registerBus(new CTestBusFactory(std::string()));
#elif defined(TEST_PLUGIN_WITH_EVENTS)
    (void)manager;
    Orx::CEnvironment::getInstance()->registerFactories().connect(&queuePluginEvent);
#else
    manager->registerBus(new CTestBusFactory("OrxTest::CPluginBus"));
    manager->registerDevice(new CTestDeviceFactory);
#endif
}
