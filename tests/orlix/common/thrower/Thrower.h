// Test-only library that throws the exceptions of orlix_common, so that a
// test in another module can check they are caught by their documented bases
// (type information shared across shared objects).
#pragma once

#include "tests/orlix/common/thrower/orlix_common_test_thrower_export.h"

namespace OrxTest {

enum class EThrownKind
{
    Configuration,
    NamedConfiguration,
    Parser,
    Property,
    Unsupported,
    PluginLoading,
    NullPointer,
    DeviceAccess,
    SdoTransfer,
    OutOfRange,
    BadCast
};

// Throws one exception of the given kind, built inside this library.
[[noreturn]] ORLIX_COMMON_TEST_THROWER_EXPORT void throwFromOtherLibrary(EThrownKind kind);

} // namespace OrxTest
