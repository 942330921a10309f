// Exceptions thrown inside another shared library are caught here by their
// documented bases: their type information must be the one of orlix_common.
#include "orlix/common/Exceptions.h"

#include "tests/orlix/common/thrower/Thrower.h"

#include <gtest/gtest.h>


using OrxTest::EThrownKind;
using OrxTest::throwFromOtherLibrary;

namespace {

// Checks that handlers compiled here match exceptions thrown by throwFromOtherLibrary. Each
// caughtAs call tries one handler type: it returns true when that handler matches, and false when
// another exception arrives or none is thrown. The tests ask for the exact type and a standard
// base of each kind, then for bases that must not match. If the type information on the two sides
// did not compare equal, the typed handler would be passed over and the call would return false.
template <class Caught>
bool caughtAs(EThrownKind kind, std::string* what = nullptr)
{
    try
    {
        throwFromOtherLibrary(kind);
    }
    catch (const Caught& e)
    {
        // Written only on a match; after a miss the caller's string keeps its earlier text.
        if (what)
            *what = e.what();
        return true;
    }
    catch (...)
    {
    }
    return false;
}

} // namespace

TEST(CrossLibraryExceptions, CaughtByExactTypeAndStandardBase)
{
    std::string what;
    EXPECT_TRUE(caughtAs<Orx::CConfigurationException>(EThrownKind::Configuration, &what));
    EXPECT_EQ("configuration", what);
    EXPECT_TRUE(caughtAs<std::logic_error>(EThrownKind::Configuration));
    EXPECT_TRUE(caughtAs<Orx::CConfigurationException>(EThrownKind::NamedConfiguration, &what));
    EXPECT_EQ("Thrower caused exception: named", what);

    EXPECT_TRUE(caughtAs<Orx::CParserException>(EThrownKind::Parser));
    EXPECT_TRUE(caughtAs<std::logic_error>(EThrownKind::Parser));
    EXPECT_TRUE(caughtAs<Orx::CPropertyException>(EThrownKind::Property));
    EXPECT_TRUE(caughtAs<std::logic_error>(EThrownKind::Property));
    EXPECT_TRUE(caughtAs<Orx::CUnsupportedOperation>(EThrownKind::Unsupported));
    EXPECT_TRUE(caughtAs<std::logic_error>(EThrownKind::Unsupported));

    EXPECT_TRUE(caughtAs<Orx::CPluginLoadingException>(EThrownKind::PluginLoading));
    EXPECT_TRUE(caughtAs<std::runtime_error>(EThrownKind::PluginLoading));
    EXPECT_TRUE(caughtAs<Orx::CNullPointerException>(EThrownKind::NullPointer));
    EXPECT_TRUE(caughtAs<std::runtime_error>(EThrownKind::NullPointer));

    EXPECT_TRUE(caughtAs<Orx::CDeviceAccessException>(EThrownKind::DeviceAccess));
    EXPECT_TRUE(caughtAs<std::runtime_error>(EThrownKind::DeviceAccess));
    EXPECT_TRUE(caughtAs<Orx::CSdoTransferException>(EThrownKind::SdoTransfer));
    EXPECT_TRUE(caughtAs<std::runtime_error>(EThrownKind::SdoTransfer));

    EXPECT_TRUE(caughtAs<Orx::COutOfRangeException>(EThrownKind::OutOfRange));
    // std::range_error is itself a std::runtime_error, so this kind has to match at three levels,
    // with the value and its range in the message.
    EXPECT_TRUE(caughtAs<std::range_error>(EThrownKind::OutOfRange, &what));
    EXPECT_EQ("range Value 12.5 - range [0...10]", what);
    EXPECT_TRUE(caughtAs<std::runtime_error>(EThrownKind::OutOfRange));
    EXPECT_FALSE(caughtAs<Orx::CDeviceAccessException>(EThrownKind::OutOfRange));

    EXPECT_TRUE(caughtAs<Orx::CBadCastException>(EThrownKind::BadCast));
    // std::bad_cast derives straight from std::exception, so neither the logic_error nor the
    // runtime_error handlers cover this kind.
    EXPECT_TRUE(caughtAs<std::bad_cast>(EThrownKind::BadCast, &what));
    EXPECT_EQ("cast", what);
}

TEST(CrossLibraryExceptions, SdoTransferCaughtAsDeviceAccessKeepsItsCode)
{
    try
    {
        throwFromOtherLibrary(EThrownKind::SdoTransfer);
    }
    catch (const Orx::CDeviceAccessException& e)
    {
        EXPECT_EQ(515, e.getErrorCode());
        // Catching by reference keeps the thrown object whole, so its derived type can still be
        // recovered; this cast relies on matching type information as well.
        EXPECT_NE(nullptr, dynamic_cast<const Orx::CSdoTransferException*>(&e));
        return;
    }
    FAIL() << "not caught as CDeviceAccessException";
}

TEST(CrossLibraryExceptions, LogicErrorsAreNotRuntimeErrors)
{
    EXPECT_FALSE(caughtAs<std::runtime_error>(EThrownKind::Configuration));
    EXPECT_FALSE(caughtAs<std::logic_error>(EThrownKind::DeviceAccess));
    // The relation runs one way: an SDO transfer error is a device access error, but a plain
    // device access error is no SDO transfer error.
    EXPECT_FALSE(caughtAs<Orx::CSdoTransferException>(EThrownKind::DeviceAccess));
}
