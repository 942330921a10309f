// The load and unload records of the motion-control C API library.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "tests/support/c_api/LoadRecordsCheck.h"

namespace OrxTest {
namespace {

TEST(MotionApiLoadRecordsTest, LibraryLoadedLaterTellsSo)
{
    expectLoadRecordsOfACopy(reinterpret_cast<void*>(&OXA_AxisCount),
                             "orlix/c_api/Orlix_MotionControl_API.cpp");
}

} // namespace
} // namespace OrxTest
