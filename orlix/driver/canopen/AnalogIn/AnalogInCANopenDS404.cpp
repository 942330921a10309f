/*
 * Serves the analog input block of a DS404 measuring device: process values, status, calibration
 * and channel count. connectToDevice binds the block and copies its data type, and readInput uses
 * that copy to choose between a float and an integer read. The calls that need the block fetch it
 * through connectedHw, so they fail in the same way before a connect. Block and data type are
 * atomics, since connect may run beside readers on other threads.
 */
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS404.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds404/DS404AnalogInFunctionBlock.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <atomic>

namespace Orx {

class CAnalogInCANopenDS404Private
{
public:
    explicit CAnalogInCANopenDS404Private(Zub::CDS404MeasurementDevice* device) : node(device) {}

    // Loads the pointer once and returns that same value, so a concurrent connect cannot slip a
    // null in between test and use.
    Zub::CDS404AnalogInFunctionBlock* connectedHw(const std::string& name) const
    {
        Zub::CDS404AnalogInFunctionBlock* hw = analogInHw.load();
        if (hw == nullptr)
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not connected or has no analog input functionality.");
        return hw;
    }

    Zub::CDS404MeasurementDevice* const node;
    std::atomic<Zub::CDS404AnalogInFunctionBlock*> analogInHw{nullptr};
    // A copy taken at connect: a data type changed later in the block is not noticed until the
    // next connect.
    std::atomic<int> dataType{Zub::DS404_DATA_TYPE_INT16};
};

CAnalogInCANopenDS404::CAnalogInCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device)
    : IAnalogInInterface(name), CCANopenDeviceImpl(name), d(new CAnalogInCANopenDS404Private(device))
{
}

CAnalogInCANopenDS404::~CAnalogInCANopenDS404()
{
    if (Zub::CDS404AnalogInFunctionBlock* hw = d->analogInHw.load())
        hw->setEventListener(nullptr);
}

void CAnalogInCANopenDS404::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenDevice");
    Zub::CDS404AnalogInFunctionBlock* hw = d->node != nullptr ? d->node->getFunctionBlockAnalogIn() : nullptr;
    if (hw == nullptr) {
        // Drops a block bound by an earlier connect, so reads after this failure report "not
        // connected".
        d->analogInHw.store(nullptr);
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->getFunctionBlockAnalogIn() returned 0 reference");
        CANopenThrow::deviceAccessMessage("Device " + getName() +
                                          " has no analog input functionality. "
                                          "m_pCANopenDevice->getFunctionBlockAnalogIn()  returned 0 reference");
    }
    // The type is stored before the pointer, so on a first connect a reader that finds the block
    // also finds the type that belongs to it.
    d->dataType.store(hw->getDataType());
    hw->setEventListener(this);
    d->analogInHw.store(hw);
}

// The copied type selects the readPV overload through the type of the variable passed. All cases
// leave a result code that is logged and checked once at the end.
double CAnalogInCANopenDS404::readInput(unsigned char channel)
{
    Zub::CDS404AnalogInFunctionBlock* hw = d->connectedHw(getName());
    double value = 0.0;
    int result = 0;
    switch (d->dataType.load()) {
    case Zub::DS404_DATA_TYPE_REAL32: {
        float real = 0.0f;
        result = hw->readPV(channel, real);
        // Widening float to double is exact but shows the float's rounding: 0.1f becomes about
        // 0.10000000149.
        value = real;
        break;
    }
    case Zub::DS404_DATA_TYPE_INT16:
    case Zub::DS404_DATA_TYPE_INT24:
    case Zub::DS404_DATA_TYPE_INT32: {
        int integer = 0;
        result = hw->readPV(channel, integer);
        // Integers count tenths, so 235 gives 23.5 and -7 gives -0.7. The divisor must stay a
        // floating-point number, or the tenth would be cut off.
        value = integer / 10.0;
        break;
    }
    default:
        PARLO_LOG(Zub::StackDiag::LEVEL_TRACE, "DIAG_FAIL: %s", "Unsupported DS404 device data type");
        // The block is not asked at all; the code takes the same path as a failed read, is logged
        // as ffffffea and then raises the error.
        result = -22;
        break;
    }
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogInHw->readPV() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return value;
}

unsigned int CAnalogInCANopenDS404::readStatus(unsigned char channel)
{
    unsigned char status = 0;
    const int result = d->connectedHw(getName())->readStatus(channel, status);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogInHw->readStatus() returned error: %x",
                  static_cast<unsigned int>(result));
    // Positive results pass after being logged, so the caller then gets the status byte as the
    // block left it, or 0 if untouched.
    CANopenThrow::throwIfNegative(result);
    return status;
}

void CAnalogInCANopenDS404::startCalibration(unsigned char channel)
{
    const int result = d->connectedHw(getName())->startAutoCalibration(channel);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogInHw->startAutoCalibration() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
}

unsigned short CAnalogInCANopenDS404::getNoOfChannels() const
{
    // The block counts in one byte, so the number returned is at most 255.
    unsigned char channels = 0;
    const int result = d->connectedHw(getName())->getNoOfChannels(channels);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogInHw->getNoOfChannels() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return channels;
}

IDeviceInterface* CAnalogInCANopenDS404::device()
{
    return this;
}

Zub::CLogicalDevice* CAnalogInCANopenDS404::getCANopenDevice() const
{
    return d->node;
}

void CAnalogInCANopenDS404::deviceEvent(int event)
{
    ChannelEventDelivery::deliver(getName(), event, [&] { emitChannelEvent(event); });
}

} // namespace Orx
