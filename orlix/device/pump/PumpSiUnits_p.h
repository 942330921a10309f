// The private part of CPumpSiUnits; derived converters extend it.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

// Stores the units of a CPumpSiUnits and a pointer back to it, which its accessors read and write
// directly. The virtual destructor lets the converter delete a derived private part through its
// base pointer.
class CPumpSiUnits;

class ORLIX_DEVICE_EXPORT CPumpSiUnitsPrivate
{
public:
    explicit CPumpSiUnitsPrivate(CPumpSiUnits* owner) : converter(owner) {}
    virtual ~CPumpSiUnitsPrivate();
    CPumpSiUnitsPrivate(const CPumpSiUnitsPrivate&) = delete;
    CPumpSiUnitsPrivate& operator=(const CPumpSiUnitsPrivate&) = delete;

    CPumpSiUnits* q_func() const { return converter; }

    CPumpSiUnits* converter;
    SiUnits::CUnit volumeUnit{-3, 68, 1};
    SiUnits::CUnit flowUnit{-3, 68, 60};
    SiUnits::CUnit flowAccelerationUnit{-3, 68, 1};
    SiUnits::CUnit flowDecelerationUnit{-3, 68, 1};
};

} // namespace Orx
