/*
 * Turns a requested kind into one thrown exception with fixed arguments, so that a caller in
 * another module can compare both the type and the contents of what it catches. Nothing is
 * returned: each path through the function ends in a throw.
 */
#include "tests/orlix/common/thrower/Thrower.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/NamedObject.h"

#include <string>

namespace OrxTest {

namespace {

class CThrowerObject : public Orx::INamedObject
{
public:
    const std::string& getName() const override { return m_name; }

private:
    std::string m_name = "Thrower";
};

} // namespace

void throwFromOtherLibrary(EThrownKind kind)
{
    switch (kind)
    {
    case EThrownKind::Configuration:
        throw Orx::CConfigurationException("configuration");
    case EThrownKind::NamedConfiguration:
    {
        // The object is destroyed as the throw leaves this block, before a handler runs, so its
        // name can be read only while the exception is being constructed.
        const CThrowerObject object;
        throw Orx::CConfigurationException(&object, "named");
    }
    case EThrownKind::Parser:
        throw Orx::CParserException("parser");
    case EThrownKind::Property:
        throw Orx::CPropertyException("property");
    case EThrownKind::Unsupported:
        throw Orx::CUnsupportedOperation("unsupported");
    case EThrownKind::PluginLoading:
        throw Orx::CPluginLoadingException("plugin");
    case EThrownKind::NullPointer:
        throw Orx::CNullPointerException("null");
    case EThrownKind::DeviceAccess:
        throw Orx::CDeviceAccessException(-1036);
    case EThrownKind::SdoTransfer:
        throw Orx::CSdoTransferException(-1036, 127, 0x1A00, 1);
    case EThrownKind::OutOfRange:
        throw Orx::COutOfRangeException(0, 12.5, 10, "range");
    case EThrownKind::BadCast:
        throw Orx::CBadCastException("cast");
    }
    // Reached only by a value outside the enumerators. The function is declared noreturn, so
    // running off its end would be undefined behaviour.
    throw Orx::CUnsupportedOperation("unknown kind");
}

} // namespace OrxTest
