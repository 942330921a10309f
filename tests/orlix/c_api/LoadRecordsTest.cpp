// The load and unload records of the bus C API library: a copy loaded at run
// time tells that it was loaded dynamically.
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "tests/support/c_api/LoadRecordsCheck.h"

namespace OrxTest {
namespace {

TEST(LoadRecordsTest, LibraryLoadedLaterTellsSo)
{
    expectLoadRecordsOfACopy(reinterpret_cast<void*>(&OXB_Open), "orlix/c_api/Orlix_Bus_API.cpp");
}

} // namespace
} // namespace OrxTest
