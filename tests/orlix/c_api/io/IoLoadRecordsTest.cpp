// The load and unload records of the controller and I/O C API libraries: a
// copy of each loaded at run time tells that it was loaded dynamically.
#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "tests/support/c_api/LoadRecordsCheck.h"

#include <gtest/gtest.h>

namespace OrxTest {
namespace {

TEST(IoLoadRecordsTest, EachLibraryLoadedLaterTellsSo)
{
    expectLoadRecordsOfACopy(reinterpret_cast<void*>(&OXC_WriteSetPoint),
                             "orlix/c_api/Orlix_Controller_API.cpp");
    expectLoadRecordsOfACopy(reinterpret_cast<void*>(&OXAIO_ReadInput),
                             "orlix/c_api/Orlix_AnalogIO_API.cpp");
    expectLoadRecordsOfACopy(reinterpret_cast<void*>(&OXDIO_WriteOn),
                             "orlix/c_api/Orlix_DigIO_API.cpp");
}

} // namespace
} // namespace OrxTest
