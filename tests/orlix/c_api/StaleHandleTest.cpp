// Handles kept past the closing of their configuration, in every C API: a
// handle of an earlier opening is refused with -22 and changes nothing, also
// when an object of the current opening lies at the address it names.
#include "tests/orlix/c_api/BusApiTestSupport.h"
#include "tests/orlix/c_api/EveryApiConfiguration.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <vector>

namespace OrxTest {
namespace {

using StaleHandleTest = CBusApiTest;

// A handle keeps the address of its object in its low 48 bits.
constexpr dev_hdl kAddressBits = (dev_hdl(1) << 48) - 1;

// One kind of handle: how a client gets it, a call that changes what the
// object shows, and what it shows.
struct CKind
{
    const char* name;
    dev_hdl (*handle)();
    long (*change)(dev_hdl);
    double (*shows)(dev_hdl);
};

template <class Lookup> dev_hdl found(Lookup&& lookup)
{
    dev_hdl handle = 0;
    EXPECT_EQ(lookup(&handle), 0);
    return handle;
}

const std::vector<CKind>& kinds()
{
    static const std::vector<CKind> table = {
        {"bus: device with object dictionary",
         [] {
             return found([](dev_hdl* h) {
                 return OXAIO_LookupAnalogIoDeviceByName(const_cast<char*>("Sensors"), h);
             });
         },
         [](dev_hdl h) {
             const std::uint32_t value = 0x2A;
             return OXB_WriteDevParam(h, 0x20000000u, &value, sizeof value, 0);
         },
         [](dev_hdl h) {
             std::uint32_t value = 0;
             EXPECT_EQ(OXB_ReadDevParam(h, 0x20000000u, &value, sizeof value, 0), 0);
             return double(value);
         }},
        {"pump",
         [] { return found([](dev_hdl* h) { return OXP_LookupPumpByName("Syringe", h); }); },
         [](dev_hdl h) { return OXP_SetVolumeUnit(h, -6, 68); },
         [](dev_hdl h) {
             int32_t prefix = 0, unit = 0;
             EXPECT_EQ(OXP_GetVolumeUnit(h, &prefix, &unit), 0);
             return double(prefix);
         }},
        {"axis",
         [] { return found([](dev_hdl* h) { return OXA_LookupAxisByName("Drive", h); }); },
         [](dev_hdl h) { return OXA_SetDefaultPosUnit(h, -6, 1); },
         [](dev_hdl h) {
             int32_t prefix = 0, unit = 0;
             EXPECT_EQ(OXA_GetDefaultPosUnit(h, &prefix, &unit), 0);
             return double(prefix);
         }},
        {"controller channel",
         [] { return found([](dev_hdl* h) { return OXC_LookupChanByName("Temperature", h); }); },
         [](dev_hdl h) { return OXC_WriteSetPointUnscaled(h, 42.0); },
         [](dev_hdl h) {
             double value = 0;
             EXPECT_EQ(OXC_GetSetPoint(h, &value), 0);
             return value;
         }},
        {"analog output",
         [] { return found([](dev_hdl* h) { return OXAIO_LookupOutChanByName("Heater", h); }); },
         [](dev_hdl h) { return OXAIO_WriteOutput(h, 4.2); },
         [](dev_hdl h) {
             double value = 0;
             EXPECT_EQ(OXAIO_GetOutputValue(h, &value), 0);
             return value;
         }},
        {"digital output",
         [] { return found([](dev_hdl* h) { return OXDIO_LookupOutChanByName("Stirrer", h); }); },
         [](dev_hdl h) { return OXDIO_WriteOn(h, 1); },
         [](dev_hdl h) { return double(OXDIO_IsOutputOn(h)); }},
    };
    return table;
}

TEST_F(StaleHandleTest, HandlesOfAnEarlierOpeningAreRefusedInEveryApi)
{
    CTempDir dir;
    const std::string folder = everyApiConfiguration(dir);
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
    std::vector<dev_hdl> old;
    for (const CKind& kind : kinds())
        old.push_back(kind.handle());
    ASSERT_EQ(OXB_Close(), 0);

    // The same configuration again: its objects are made in the same order
    // and sizes, so an allocator that reuses addresses puts them where the
    // old ones were.
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
    ASSERT_EQ(OXB_Start(), 0) << lastError();
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        const CKind& kind = kinds()[i];
        SCOPED_TRACE(kind.name);
        const dev_hdl current = kind.handle();
        ASSERT_NE(current, 0);
        const double before = kind.shows(current);
        // The old handle as it reads when the new object took the old
        // object's address: what the allocator gives is not certain, the
        // handle is made so.
        const dev_hdl reused = (old[i] & ~kAddressBits) | (current & kAddressBits);
        for (const dev_hdl stale : {old[i], reused}) {
            EXPECT_EQ(kind.change(stale), -22) << std::hex << stale << " " << current;
            EXPECT_EQ(kind.shows(current), before);
        }

        // The handle of the current opening works.
        EXPECT_EQ(kind.change(current), 0) << lastError();
        EXPECT_NE(kind.shows(current), before);
    }
    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(OXB_Close(), 0);
}

} // namespace
} // namespace OrxTest
