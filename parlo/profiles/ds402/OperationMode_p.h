// Private part of COperationMode, the base of the mode classes' private parts.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace DS402 {

class CDriveDevice;

class PARLO_EXPORT COperationModePrivate
{
public:
    COperationModePrivate(CDriveDevice* owner, signed char id)
        : drive(owner)
        , modeId(id)
    {
    }
    virtual ~COperationModePrivate() = default;

    CDriveDevice* const drive;
    const signed char modeId;
};

} // namespace DS402
} // namespace Zub
