// A plug-in for the bus C API tests, loaded from a search path that the test
// hands to OXB_Open. It registers the device type "OrxTest::CMissingDriver",
// whose factory reports that the device's driver library cannot be loaded.
#include "orlix/common/Exceptions.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IPluginManager.h"

#include <string>

namespace {

class CMissingDriverFactory : public Orx::IDeviceFactory
{
public:
    std::string getTypeName() const override { return "OrxTest::CMissingDriver"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree&) override
    {
        throw Orx::CPluginLoadingException("Driver library libmissing.so cannot be loaded");
    }
};

} // namespace

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

TEST_PLUGIN_EXPORT int getEngineVersion()
{
    return 1;
}

TEST_PLUGIN_EXPORT void registerPlugin(Orx::IPluginManager* manager)
{
    manager->registerDevice(new CMissingDriverFactory);
}
