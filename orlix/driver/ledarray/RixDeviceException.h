// A failed access to a device through the serial object-access library: the
// library's (negative) result code with the library's text for it.
#pragma once

#include "orlix/common/Exceptions.h"

#include <string>

namespace Orx {

class CRixDeviceException : public CDeviceAccessException
{
public:
    // Text "Error 0x<hex> (<dec>d) - <RixErrorToString(code)>".
    explicit CRixDeviceException(int code);
    // Code 515.
    explicit CRixDeviceException(const std::string& message);
    CRixDeviceException(const CRixDeviceException& other) = default;
    CRixDeviceException(CRixDeviceException&& other) = default;
    ~CRixDeviceException() override;
};

} // namespace Orx
