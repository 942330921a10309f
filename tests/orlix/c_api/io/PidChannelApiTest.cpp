// PID control channels built through the controller C API on
// config/sim_local_control: their names, their defaults, the refusals that
// leave nothing built, the change of one PID parameter, and the loops run
// end to end on a simulated plant until OXB_Close.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"
#include "tests/orlix/c_api/CreatorsBesideReader.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimPlant.h"
#include "tests/support/WaitFor.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace OrxTest {
namespace {

// Builds PID control channels at run time through the C API and checks them from the handle down
// to the C++ objects behind it. The fixture opens the local control configuration, looks up the
// inputs, outputs and pump, and plants a known last-error text; create and setPid then build a
// channel and fill its parameters index by index. Results are read through the C API and also
// through helpers that turn a handle into its C++ channel or fetch objects from the environment.
// Handles are refused once OXB_Close has run, so a test that opens again must look them up again.
constexpr std::chrono::seconds kPatience(60);

std::string localControlFolder()
{
    return std::string(ORLIX_CONFIG_DIR) + "/sim_local_control";
}

// Works in two steps: the handle gives the controller interface, and the cast then gives null for
// a controller channel that is not a local one.
Orx::CLocalControllerChannel* localChannel(dev_hdl handle)
{
    auto* channel = partOfHandle<Orx::IControllerChannel>(handle);
    return dynamic_cast<Orx::CLocalControllerChannel*>(channel);
}

// Wraps the raw parameter vector of the loop in a PID record, so that it can be read by named
// getters. The handle must belong to a local channel, because the result of localChannel is used
// without a null check.
Orx::CPIDParameters pidRecord(dev_hdl handle)
{
    return Orx::CPIDParameters(localChannel(handle)->parameters().data(), "");
}

// Gives null when the device is of another type. The pointer is only borrowed: the registry has to
// keep the device alive, so do not use it after OXB_Close.
template <class T> T* simDevice(const std::string& name)
{
    return dynamic_cast<T*>(Orx::CEnvironment::getInstance()->deviceRegistry().get(name).get());
}

// Passes 63 for the 64 bytes, so the last byte stays 0 and the text is terminated whatever the
// call writes.
std::string nameOf(dev_hdl channel)
{
    char name[64] = {0};
    EXPECT_EQ(OXC_GetChanName(channel, name, sizeof name - 1), 0);
    return name;
}

// config/sim_local_control open, its handles taken.
class CPidChannelApiTest : public CIoApiTest
{
protected:
    // The order matters: the configuration must be open before the look-ups, and the error text is
    // planted last so that nothing done in the set-up can replace it.
    void SetUp() override
    {
        CIoApiTest::SetUp();
        ASSERT_EQ(OXB_Open(localControlFolder().c_str(), nullptr), 0);
        ASSERT_EQ(OXAIO_LookupInChanByName("OvenTemp", &ovenTemp), 0);
        ASSERT_EQ(OXAIO_LookupInChanByName("StirrerSpeed", &stirrerSpeed), 0);
        ASSERT_EQ(OXAIO_LookupInChanByName("DoseFlowMeter", &doseFlowMeter), 0);
        ASSERT_EQ(OXAIO_LookupOutChanByName("OvenHeater", &ovenHeater), 0);
        ASSERT_EQ(OXDIO_LookupOutChanByName("ThermostatHeater", &thermostatHeater), 0);
        ASSERT_EQ(OXDIO_LookupOutChanByName("StirrerPwm", &stirrerPwm), 0);
        ASSERT_EQ(OXP_LookupPumpByName("DosingPump", &dosingPump), 0);
        ASSERT_EQ(OXC_LookupChanByName("Thermostat", &thermostat), 0);
        // Taken before any test builds a channel. Tests compare against this count plus their own
        // channels, so they need not know how many the configuration has.
        configuredChannels = OXC_GetNoOfControlChannels();
        OXB_SetLastErrorString(kEarlierText);
    }

    // Returns 0 after a reported failure, since an ASSERT is not possible in a function with a
    // result. The test then goes on with that handle.
    dev_hdl create(dev_hdl input, dev_hdl output, std::uint32_t type)
    {
        dev_hdl channel = 0;
        EXPECT_EQ(OXC_CreatePIDControlChannel(input, output, type, &channel), 0);
        EXPECT_NE(channel, 0);
        return channel;
    }

    // Sets the ten PID values, index by index.
    static void setPid(dev_hdl channel, const std::vector<double>& values)
    {
        // The position in the vector is the parameter index, so a shorter vector would leave the
        // later parameters as they were. A failed ASSERT leaves only this function, not the test
        // that called it.
        for (int index = 0; index < static_cast<int>(values.size()); ++index)
            ASSERT_EQ(OXC_SetPIDParameter(channel, index, values[index]), 0) << index;
    }

    dev_hdl ovenTemp = 0;
    dev_hdl stirrerSpeed = 0;
    dev_hdl doseFlowMeter = 0;
    dev_hdl ovenHeater = 0;
    dev_hdl thermostatHeater = 0;
    dev_hdl stirrerPwm = 0;
    dev_hdl dosingPump = 0;
    dev_hdl thermostat = 0;
    long configuredChannels = 0;
};

TEST_F(CPidChannelApiTest, ChannelsAreNamedFromZeroCountedFoundAndIdle)
{
    const dev_hdl first = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    const dev_hdl second = create(stirrerSpeed, stirrerPwm, OXC_PID_OUTPUT_DIGITAL_PWM);
    // The number counts on across output types: the second channel drives a PWM output and still
    // gets 1.
    EXPECT_EQ(nameOf(first), "DynamicControlChannel0");
    EXPECT_EQ(nameOf(second), "DynamicControlChannel1");
    EXPECT_EQ(OXC_GetNoOfControlChannels(), configuredChannels + 2);

    dev_hdl found = 0;
    EXPECT_EQ(OXC_LookupChanByName("DynamicControlChannel1", &found), 0);
    EXPECT_EQ(found, second);
    // "DynamicControlChannel0" sorts after "BathCascade" and "DosingFlow"
    // and before the other configured names: its place is index 2.
    EXPECT_EQ(OXC_GetChannelHandle(2, &found), 0);
    EXPECT_EQ(found, first);

    // Disabled, scaling 1 and 0, no set-point limit, kept by the registry.
    EXPECT_EQ(OXC_IsControlLoopEnabled(first), 0);
    // The start values 0 and 9 differ from the expected 1 and 0, so a call that writes nothing is
    // noticed.
    double factor = 0;
    double offset = 9;
    EXPECT_EQ(OXC_GetSwScalingParam(first, &factor, &offset), 0);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(OXC_WriteSetPoint(first, 1e12), 0);
    double setPoint = 0;
    EXPECT_EQ(OXC_GetSetPoint(first, &setPoint), 0);
    EXPECT_EQ(setPoint, 1e12);
    // The cast brings the channel to the interface type the registry holds, since a base class
    // pointer may have another address than the object.
    EXPECT_EQ(Orx::CEnvironment::getInstance()->ioChannelRegistry().get("DynamicControlChannel0").get(),
              static_cast<Orx::IIoChannelInterface*>(localChannel(first)));
    // All ten values 0 but the sample time, which reads as 20 ms.
    const Orx::CPIDParameters record = pidRecord(first);
    EXPECT_EQ(record.getK(), 0.0);
    EXPECT_EQ(record.getMaxU(), 0.0);
    EXPECT_EQ(record.sampleTime_ms(), 20);
    EXPECT_EQ(lastError(), kEarlierText);
}

TEST_F(CPidChannelApiTest, TwoCreatorsBesideAReaderGetChannelsOfTheirOwn)
{
    // Two creators with 40 channels each use the names with 0 to 79, which makes 80 the first
    // number that must never turn up.
    constexpr int kPerCreator = 40;
    const CCreations creations = createBesideReader(
        kPerCreator,
        [this](dev_hdl* channel) {
            return OXC_CreatePIDControlChannel(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG, channel);
        },
        [this]() -> std::string {
            // The creators may be anywhere in their work, so the reader can check only the bounds:
            // the configured count at least, and 80 more at most.
            const long count = OXC_GetNoOfControlChannels();
            if (count < configuredChannels || count > configuredChannels + 2 * kPerCreator)
                return "count " + std::to_string(count);
            dev_hdl found = 0;
            // Channels are only added while the creators run, so the last index stays good after
            // the count was read. The index is passed as uint8_t, so raising kPerCreator must keep
            // the total within 256.
            if (OXC_GetChannelHandle(static_cast<uint8_t>(count - 1), &found) != 0 || found == 0)
                return "no channel at " + std::to_string(count - 1);
            if (OXC_LookupChanByName("Thermostat", &found) != 0 || found != thermostat)
                return "Thermostat not found";
            // A look-up that fails must answer -19 even while the set of channels is changing.
            const long missing = OXC_LookupChanByName("DynamicControlChannel80", &found);
            if (missing != -19)
                return "DynamicControlChannel80: " + std::to_string(missing);
            // Every channel that can be found answers, a new one among them.
            for (long index = 0; index < count; ++index) {
                if (OXC_GetChannelHandle(static_cast<uint8_t>(index), &found) != 0)
                    return "no channel at " + std::to_string(index);
                double value = 0;
                // The answer must be exactly 0 or 1. A negative code would mean that a channel can
                // be found before it is ready to answer.
                const long enabled = OXC_IsControlLoopEnabled(found);
                if (OXC_ReadActualValue(found, &value) != 0 || (enabled != 0 && enabled != 1))
                    return "channel at " + std::to_string(index) + ": " + std::to_string(enabled);
            }
            // An empty text tells the helper that this round found nothing wrong; the other
            // returns say what was wrong.
            return "";
        });
    // The look-up passed here turns a failure into 0, which is never the handle of a channel that
    // was created.
    expectObjectsOfTheirOwn(creations, kPerCreator, nameOf, [](const std::string& name) {
        dev_hdl found = 0;
        return OXC_LookupChanByName(name.c_str(), &found) == 0 ? found : 0;
    });
    EXPECT_EQ(OXC_GetNoOfControlChannels(), configuredChannels + 2 * kPerCreator);
}

TEST_F(CPidChannelApiTest, EveryOutputTypeIsBuiltOnItsKindOfHandle)
{
    // All four channels read the same input, so sharing an input must not be a reason for refusal.
    const dev_hdl analog = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    const dev_hdl switched = create(ovenTemp, thermostatHeater, OXC_PID_OUTPUT_DIGITAL);
    const dev_hdl pwm = create(ovenTemp, stirrerPwm, OXC_PID_OUTPUT_DIGITAL_PWM);
    const dev_hdl pump = create(ovenTemp, dosingPump, OXC_PID_OUTPUT_PUMP);
    EXPECT_EQ(OXC_GetNoOfControlChannels(), configuredChannels + 4);
    for (dev_hdl channel : {analog, switched, pwm, pump})
        EXPECT_NE(localChannel(channel), nullptr);
}

TEST_F(CPidChannelApiTest, AConfiguredNameIsSkipped)
{
    // A configured controller channel bears the name with 0.
    CFakeControllerDevice device("Controller");
    // Declared after the device it points to, so it is destroyed first at the end of the test.
    Orx::CControllerChannel taken("DynamicControlChannel0", &device, 0);
    EXPECT_EQ(nameOf(create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG)),
              "DynamicControlChannel1");
}

TEST_F(CPidChannelApiTest, ANameThatAnotherKindOfChannelHoldsInTheRegistryIsSkipped)
{
    // An analog input named like the next PID channel: the registry would
    // refuse a channel of that name, leaving it without an owner.
    auto* device = simDevice<Orx::CSimAnalogIn>("SimAI");
    ASSERT_NE(device, nullptr);
    auto input = std::make_shared<Orx::CAnalogInChannel>("DynamicControlChannel0", device, 7);
    ASSERT_TRUE(Orx::CEnvironment::getInstance()->ioChannelRegistry().put(input));
    // Gives up the test's own share, so that the channel lives on through the registry alone, and
    // the name is held there.
    input.reset();

    const dev_hdl channel = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    EXPECT_EQ(nameOf(channel), "DynamicControlChannel1");
    // Shows that the new channel itself was accepted by the registry under the next free name and
    // so has an owner.
    EXPECT_EQ(Orx::CEnvironment::getInstance()->ioChannelRegistry().get("DynamicControlChannel1").get(),
              static_cast<Orx::IIoChannelInterface*>(localChannel(channel)));
    EXPECT_EQ(OXC_GetNoOfControlChannels(), configuredChannels + 1);
}

TEST_F(CPidChannelApiTest, RefusalsAreSilentAndBuildNothing)
{
    struct CRefusal
    {
        const char* what;
        dev_hdl input;
        dev_hdl output;
        std::uint32_t type;
    };
    // Each row is wrong in one respect or pairs a type with the wrong kind of handle, with the
    // rest taken from good values, so the refusal can be traced to what the row names.
    const CRefusal refusals[] = {
        {"analog input 0", 0, ovenHeater, OXC_PID_OUTPUT_ANALOG},
        {"type 4", ovenTemp, ovenHeater, 4},
        {"type 4 with a pump", ovenTemp, dosingPump, 4},
        {"type 0 with output 0", ovenTemp, 0, OXC_PID_OUTPUT_ANALOG},
        {"analog output as type 3", ovenTemp, ovenHeater, OXC_PID_OUTPUT_PUMP},
        {"pump as type 0", ovenTemp, dosingPump, OXC_PID_OUTPUT_ANALOG},
        {"analog output as type 1", ovenTemp, ovenHeater, OXC_PID_OUTPUT_DIGITAL},
        {"digital output as type 0", ovenTemp, stirrerPwm, OXC_PID_OUTPUT_ANALOG},
        {"analog output as input", ovenHeater, ovenHeater, OXC_PID_OUTPUT_ANALOG},
        {"controller channel as input", thermostat, ovenHeater, OXC_PID_OUTPUT_ANALOG},
        {"arbitrary input", 0x1234, ovenHeater, OXC_PID_OUTPUT_ANALOG},
        {"arbitrary output", ovenTemp, 0x1234, OXC_PID_OUTPUT_PUMP},
    };
    CLogCapture records("CApiLogger");
    const int registered = Orx::CEnvironment::getInstance()->ioChannelRegistry().count();
    for (const CRefusal& refusal : refusals) {
        // Creation leaves the out-parameter as it was when it refuses, unlike the look-ups, which
        // set it to 0.
        dev_hdl channel = 5;
        EXPECT_EQ(OXC_CreatePIDControlChannel(refusal.input, refusal.output, refusal.type, &channel),
                  -22)
            << refusal.what;
        EXPECT_EQ(channel, 5) << refusal.what;
    }
    // Stands outside the table because the loop always passes a good out pointer.
    EXPECT_EQ(OXC_CreatePIDControlChannel(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG, nullptr),
              -22);
    EXPECT_EQ(OXC_GetNoOfControlChannels(), configuredChannels);
    EXPECT_EQ(Orx::CEnvironment::getInstance()->ioChannelRegistry().count(), registered);
    // The name server is checked besides the count and the registry: a half-built channel that
    // kept its name would make the next one start at 1.
    EXPECT_FALSE(Orx::CLocalControllerChannel::NameServer.isRegistered("DynamicControlChannel0"));
    EXPECT_TRUE(records.messages().empty());
    EXPECT_EQ(lastError(), kEarlierText);
}

TEST_F(CPidChannelApiTest, OneParameterChangesAndTheOtherNineStay)
{
    const dev_hdl channel = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    // Nine of the ten values are not 0, so a call that resets the others to their defaults while
    // changing one is noticed.
    setPid(channel, {2, 0.5, 0.1, 10, 0, 100, -5, 3, 60, 50});
    const std::vector<double> before = pidRecord(channel).data();

    // 0.1 would come back changed if it passed through a float, so the exact comparison below also
    // shows that the value stays a double.
    EXPECT_EQ(OXC_SetPIDParameter(channel, 0, 0.1), 0);
    std::vector<double> expected = before;
    expected[0] = 0.1;
    EXPECT_EQ(pidRecord(channel).data(), expected);

    // Good indices are 0 to 9. The list takes the neighbours on both sides and the smallest
    // possible number, and none of them may alter the record.
    for (int index : {-1, 10, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(OXC_SetPIDParameter(channel, index, 7.0), -22) << index;
        EXPECT_EQ(pidRecord(channel).data(), expected) << index;
    }

    // Index 9 feeds the sample time. The value 5 is accepted with 0 but reads as 20, just as the 0
    // of a new channel does.
    EXPECT_EQ(OXC_SetPIDParameter(channel, 9, 5), 0);
    EXPECT_EQ(pidRecord(channel).sampleTime_ms(), 20);
    EXPECT_EQ(lastError(), kEarlierText);
}

TEST_F(CPidChannelApiTest, AValueTheLoopRefusesLeavesItsParameters)
{
    const dev_hdl channel = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    setPid(channel, {2, 0.5, 0, 10, 0, 100, 0, 0, 60, 50});
    const std::vector<double> before = pidRecord(channel).data();
    // The index was good, so the refusal comes from the value: it answers -515 and replaces the
    // last-error text, whereas a bad index answers -22 and leaves the text alone.
    EXPECT_EQ(OXC_SetPIDParameter(channel, 0, std::numeric_limits<double>::quiet_NaN()), -515);
    EXPECT_EQ(pidRecord(channel).data(), before);
    EXPECT_NE(lastError(), kEarlierText);
}

TEST_F(CPidChannelApiTest, ChannelsWithoutASoftwarePidLoopAreRefusedAndLeftAlone)
{
    // A two-level loop: its shorter record is neither read nor written past.
    const std::vector<double> thermostatRecord = localChannel(thermostat)->parameters().data();
    // Both 0 and 9 answer -95, so the refusal depends on the kind of loop and not on whether the
    // index would fit its shorter record.
    for (int index : {0, 9})
        EXPECT_EQ(OXC_SetPIDParameter(thermostat, index, 1.0), -95) << index;
    EXPECT_EQ(localChannel(thermostat)->parameters().data(), thermostatRecord);

    // A loop in a device.
    CFakeControllerDevice device("Controller");
    Orx::CControllerChannel deviceSide("Temperature", &device, 1);
    // Cleared after the device and channel are built, so that only entries made by the call below
    // are counted.
    CCallJournal::instance().clear();
    // The handle is made from the controller interface, the same type that localChannel asks for
    // when it resolves one.
    EXPECT_EQ(OXC_SetPIDParameter(channelHandle(static_cast<Orx::IControllerChannel*>(&deviceSide)),
                                  0, 1.0),
              -95);
    // The refusal must come before the device is asked anything.
    EXPECT_TRUE(CCallJournal::instance().entriesStartingWith("Controller ").empty());

    // A pump is no controller channel.
    EXPECT_EQ(OXC_SetPIDParameter(dosingPump, 0, 1.0), -22);
    // A handle of the wrong kind leaves the status at 99, so it is refused before the status is
    // set.
    std::uint32_t status = 99;
    EXPECT_EQ(OXC_ReadStatus(dosingPump, &status), -22);
    EXPECT_EQ(status, 99u);
    EXPECT_EQ(OXC_SetPIDParameter(0, 0, 1.0), -22);
    EXPECT_EQ(lastError(), kEarlierText);
}

// The three kinds of output driven by loops built here, on a running plant.
TEST_F(CPidChannelApiTest, EnabledChannelsDriveTheirOutputsUntilClose)
{
    ASSERT_EQ(OXB_Start(), 0);
    auto* analogIn = simDevice<Orx::CSimAnalogIn>("SimAI");
    auto* analogOut = simDevice<Orx::CSimAnalogOut>("SimAO");
    auto plant = std::make_unique<CSimPlant>();
    const int oven = plant->addProcess(
        {20.0, 1.0, 0.5, CSimPlant::analogOutput(analogOut, 0), {{analogIn, 0, 10.0}}});
    plant->start();

    // An oven heated by an analog output to 60.
    const dev_hdl ovenPid = create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG);
    // Parameters and set-points are written while the loops are still disabled; they are enabled
    // together further down, when all three are complete.
    setPid(ovenPid, {2, 0.5, 0, 10, 0, 100, 0, 0, 0, 50});
    ASSERT_EQ(OXC_WriteSetPoint(ovenPid, 60.0), 0);
    // A stirrer at half of its PWM cycle: proportional only, the speed
    // reads about 0.
    const dev_hdl stirrer = create(stirrerSpeed, stirrerPwm, OXC_PID_OUTPUT_DIGITAL_PWM);
    setPid(stirrer, {1, 0, 0, 10, 0, 100, 0, 0, 0, 50});
    ASSERT_EQ(OXC_WriteSetPoint(stirrer, 50.0), 0);
    // A dosing pump asked for ten times its maximum flow.
    Orx::IPumpInterface* pump = Orx::IPumpInterface::NameServer.lookup("DosingPump");
    const double maximumFlow = pump->maximumFlow();
    // With a maximum of 0 the set-point of ten times the maximum would be 0 too, and the flow
    // check below would prove nothing.
    ASSERT_GT(maximumFlow, 0.0);
    const dev_hdl dosing = create(doseFlowMeter, dosingPump, OXC_PID_OUTPUT_PUMP);
    setPid(dosing, {1, 0, 0, 10, 0, 1e12, -1e12, 0, 0, 50});
    ASSERT_EQ(OXC_WriteSetPoint(dosing, maximumFlow * 10.0), 0);

    for (dev_hdl channel : {ovenPid, stirrer, dosing}) {
        ASSERT_EQ(OXC_EnableControlLoop(channel, 1), 0);
        EXPECT_EQ(OXC_IsControlLoopEnabled(channel), 1);
    }

    // The plant and the loops run on their own, so the test polls until the reading is within 2 of
    // 60 and gives up after 60 seconds.
    EXPECT_TRUE(waitFor(
        [&] {
            double actual = 0;
            return OXC_ReadActualValue(ovenPid, &actual) == 0 && std::fabs(actual - 60.0) < 2.0;
        },
        kPatience));
    // This and the next check look at the simulation itself rather than through the API. The plant
    // is still running, so its value gets a wider margin, 3 instead of 2.
    EXPECT_GT(analogOut->getSimulatedOutput(0), 5.0);
    EXPECT_NEAR(plant->value(oven), 60.0, 3.0);

    // The proportional factor is 1 and the speed reads about 0, so the loop puts out about 1 * (50
    // - 0) = 50. An on-time of 45 to 55 ms leaves room for small deviations.
    Orx::CDigitalOutChannel* pwm = Orx::CDigitalOutChannel::NameServer.lookup("StirrerPwm");
    EXPECT_TRUE(waitFor(
        [&] {
            return pwm->pwmModeActive() && pwm->pwmControl().onDuration_ms() >= 45
                   && pwm->pwmControl().onDuration_ms() <= 55;
        },
        kPatience));

    EXPECT_TRUE(waitFor([&] { return pump->isPumping(); }, kPatience));
    // The loop asks for ten times the maximum, so a target equal to the maximum shows that the
    // flow was cut to what the pump can give.
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), maximumFlow);

    // OXB_Close stops the loops and destroys the channels with the
    // environment.
    std::weak_ptr<Orx::IIoChannelInterface> kept =
        Orx::CEnvironment::getInstance()->ioChannelRegistry().get("DynamicControlChannel0");
    // The plant works on plain pointers to the simulated devices, so it must stop before OXB_Close
    // takes the environment away.
    plant->stop();
    EXPECT_EQ(plant->failedTicks(), 0);
    ASSERT_EQ(OXB_Close(), 0);
    // The weak pointer does not keep the channel alive, so it expires only if the close has
    // released every owner.
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(OXC_IsControlLoopEnabled(ovenPid), -22);
    EXPECT_EQ(OXC_GetNoOfControlChannels(), 0);

    // The names are free again in the next configuration.
    ASSERT_EQ(OXB_Open(localControlFolder().c_str(), nullptr), 0);
    // The old handles went with the closed configuration, so the two needed here are looked up
    // again before a channel is built.
    ASSERT_EQ(OXAIO_LookupInChanByName("OvenTemp", &ovenTemp), 0);
    ASSERT_EQ(OXAIO_LookupOutChanByName("OvenHeater", &ovenHeater), 0);
    EXPECT_EQ(nameOf(create(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG)),
              "DynamicControlChannel0");
}

TEST_F(CPidChannelApiTest, CreationAndParametersAreRefusedWhenNothingIsOpen)
{
    // The handles in the fixture were good until this call, so the refusals below come from the
    // close and not from the arguments.
    ASSERT_EQ(OXB_Close(), 0);
    dev_hdl channel = 5;
    EXPECT_EQ(OXC_CreatePIDControlChannel(ovenTemp, ovenHeater, OXC_PID_OUTPUT_ANALOG, &channel),
              -22);
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(OXC_SetPIDParameter(thermostat, 0, 1.0), -22);
    // The text planted in the set-up must survive the close as well as the two refused calls.
    EXPECT_EQ(lastError(), kEarlierText);
}

} // namespace
} // namespace OrxTest
