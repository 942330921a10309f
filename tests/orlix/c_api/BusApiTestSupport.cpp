#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "zub/Diag.h"

#include <log4cplus/logger.h>

#include <boost/filesystem/operations.hpp>

#include <memory>

namespace OrxTest {

namespace {

// Set before the first test, so that the first opening of a configuration
// finds this home and no property file of the user's.
class CTestHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<CTempDir>();
        boost::filesystem::create_directories(m_home->file("Documents"));
        m_homeVariable = std::make_unique<CScopedEnv>("HOME", m_home->path());
        m_configHome = std::make_unique<CScopedEnv>("XDG_CONFIG_HOME", std::nullopt);
        m_path = m_home->path();
        // The built-in configuration, as the first opening would make it;
        // its console appender is muted around every test by the test main.
        Zub::Diag::init("");
    }

    void TearDown() override
    {
        OXB_Close();
        // The test main shuts log4cplus down before the libraries write
        // their unload records; those would find no appender.
        log4cplus::Logger::getInstance("DiagLogger").setLogLevel(log4cplus::OFF_LOG_LEVEL);
        m_configHome.reset();
        m_homeVariable.reset();
        m_home.reset();
    }

    static std::string m_path;

private:
    std::unique_ptr<CTempDir> m_home;
    std::unique_ptr<CScopedEnv> m_homeVariable;
    std::unique_ptr<CScopedEnv> m_configHome;
};

std::string CTestHomeEnvironment::m_path;

[[maybe_unused]] const bool registered = (::testing::AddGlobalTestEnvironment(new CTestHomeEnvironment), true);

dev_hdl nameServedHandle(const Orx::INameServedObject* object)
{
    EXPECT_NE(object, nullptr);
    return handleOf(object);
}

} // namespace

std::string busApiConfigFolder()
{
    return std::string(ORLIX_CONFIG_DIR) + "/sim_bus_api";
}

const std::string& testHome()
{
    return CTestHomeEnvironment::m_path;
}

std::string lastError()
{
    char buffer[1024] = {};
    EXPECT_EQ(OXB_GetExtendedLastErrorString(buffer, sizeof buffer - 1), 0);
    return buffer;
}

void CBusApiTest::SetUp()
{
    ASSERT_EQ(OXB_Close(), 0);
}

void CBusApiTest::TearDown()
{
    EXPECT_EQ(OXB_Close(), 0);
}

void CStartedConfigurationTest::SetUpTestSuite()
{
    ASSERT_EQ(OXB_Open(busApiConfigFolder().c_str(), nullptr), 0) << lastError();
    ASSERT_EQ(OXB_Start(), 0) << lastError();
}

void CStartedConfigurationTest::TearDownTestSuite()
{
    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(OXB_Close(), 0);
}

dev_hdl CStartedConfigurationTest::driveHandle()
{
    return nameServedHandle(Orx::IAxisInterface::NameServer.lookup("Drive"));
}

dev_hdl CStartedConfigurationTest::pumpHandle()
{
    return nameServedHandle(Orx::IPumpInterface::NameServer.lookup("Syringe"));
}

dev_hdl CStartedConfigurationTest::sensorsHandle()
{
    return nameServedHandle(Orx::IAnalogInInterface::NameServer.lookup("Sensors"));
}

dev_hdl CStartedConfigurationTest::channelHandle()
{
    return nameServedHandle(Orx::CAnalogInChannel::NameServer.lookup("Pressure"));
}

} // namespace OrxTest
