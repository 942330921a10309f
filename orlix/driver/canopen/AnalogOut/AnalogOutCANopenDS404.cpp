/*
 * Forwards analog output calls to the function block of a CiA 404 node. A transfer first fetches
 * the block through checkAnalogOutHwPtr, then takes the float or the integer path according to the
 * data type cached by connectToDevice, so connecting has to come first. Stack results are ints
 * that end in CANopenThrow::throwIfNegative. Block pointer, data type and on/off flag are separate
 * atomics shared by the calling threads: a single read is whole, but a sequence of calls is not
 * one atomic step.
 */
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS404.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds404/DS404AnalogOutFunctionBlock.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <atomic>
#include <climits>
#include <cmath>

namespace Orx {

namespace {
// Lets writeOn and isOn tell a node that lacks the on/off object from a failed transfer, which
// goes on to throwIfNegative.
constexpr int OBJECT_DOES_NOT_EXIST = -1036;
}

class CAnalogOutCANopenDS404Private
{
public:
    explicit CAnalogOutCANopenDS404Private(Zub::CDS404MeasurementDevice* device) : node(device) {}

    // Loads the pointer once and returns that same copy, so a caller keeps the block it checked
    // even if another thread reconnects meanwhile.
    Zub::CDS404AnalogOutFunctionBlock* checkAnalogOutHwPtr(const std::string& name) const
    {
        Zub::CDS404AnalogOutFunctionBlock* hw = analogOutHw.load();
        if (hw == nullptr) {
            PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->AnalogOut() returned 0 reference");
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not connected or has no analog output functionality.  "
                                              "m_pCANopenDevice->getFunctionBlockAnalogOut() returned invalid "
                                              "reference");
        }
        return hw;
    }

    // Not deleted here. It may be null, which connectToDevice treats like a node without an analog
    // output block.
    Zub::CDS404MeasurementDevice* const node;
    std::atomic<Zub::CDS404AnalogOutFunctionBlock*> analogOutHw{nullptr};
    std::atomic<int> dataType{Zub::DS404_DATA_TYPE_INT16};
    // Only ever goes from true to false, from any calling thread.
    std::atomic<bool> onOffSupported{true};
};

CAnalogOutCANopenDS404::CAnalogOutCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device)
    : IAnalogOutInterface(name), CCANopenDeviceImpl(name), d(new CAnalogOutCANopenDS404Private(device))
{
}

CAnalogOutCANopenDS404::~CAnalogOutCANopenDS404() = default;

void CAnalogOutCANopenDS404::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenDevice");
    Zub::CDS404AnalogOutFunctionBlock* hw = d->node != nullptr ? d->node->getFunctionBlockAnalogOut() : nullptr;
    if (hw != nullptr)
        d->dataType.store(hw->getDataType());
    // Stored after the data type, so a thread that sees a newly bound block also sees its type.
    // Null is stored as well: a reconnect that finds no block unbinds the earlier one before the
    // check below reports it.
    d->analogOutHw.store(hw);
    d->checkAnalogOutHwPtr(getName());
}

void CAnalogOutCANopenDS404::writeOutput(unsigned int channel, double raw)
{
    Zub::CDS404AnalogOutFunctionBlock* hw = d->checkAnalogOutHwPtr(getName());
    const unsigned char ch = static_cast<unsigned char>(channel & 0xFFu);
    int result = 0;
    switch (d->dataType.load()) {
    case Zub::DS404_DATA_TYPE_REAL32:
        result = hw->writePV(ch, static_cast<float>(raw));
        break;
    case Zub::DS404_DATA_TYPE_INT16:
    case Zub::DS404_DATA_TYPE_INT24:
    case Zub::DS404_DATA_TYPE_INT32: {
        // A value whose hundredths do not fit the device's integer is refused,
        // not cut into another value.
        const double hundredths = std::trunc(raw * 100.0);
        // Written as a negated in-range test so that NaN, which fails both comparisons, is refused
        // too and does not reach the int cast. A raw 12.345 gives 1234 and -12.345 gives -1234, as
        // trunc cuts towards zero; 21474836.5 gives 2147483650, above INT_MAX, and is refused.
        if (!(hundredths >= INT_MIN && hundredths <= INT_MAX))
            throwLoggedRange<COutOfRangeException>("COutOfRangeException", INT_MIN / 100.0, raw, INT_MAX / 100.0,
                                                   "Analog output value out of range.");
        result = hw->writePV(ch, static_cast<int>(hundredths));
        if (result != 0)
            PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->writePV() returned error: %x",
                      static_cast<unsigned int>(result));
        break;
    }
    default:
        PARLO_LOG(Zub::StackDiag::LEVEL_TRACE, "DIAG_FAIL: %s", "Unknown DS404 device data type");
        // A negative code set by hand sends an unknown type down the same path as a failed
        // transfer, with nothing written to the node.
        result = -22;
        break;
    }
    CANopenThrow::throwIfNegative(result);
}

double CAnalogOutCANopenDS404::readOutput(unsigned int channel)
{
    Zub::CDS404AnalogOutFunctionBlock* hw = d->checkAnalogOutHwPtr(getName());
    const unsigned char ch = static_cast<unsigned char>(channel & 0xFFu);
    double value = 0.0;
    int result = 0;
    switch (d->dataType.load()) {
    case Zub::DS404_DATA_TYPE_REAL32: {
        float real = 0.0f;
        result = hw->readPV(ch, &real);
        value = real;
        break;
    }
    case Zub::DS404_DATA_TYPE_INT16:
    case Zub::DS404_DATA_TYPE_INT24:
    case Zub::DS404_DATA_TYPE_INT32: {
        int integer = 0;
        result = hw->readPV(ch, &integer);
        // Not divided by 100: if 12.5 was written as 1250 and the device returns that integer, the
        // caller gets 1250.0.
        value = integer;
        if (result != 0)
            PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->readPV() returned error: %x",
                      static_cast<unsigned int>(result));
        break;
    }
    default:
        PARLO_LOG(Zub::StackDiag::LEVEL_TRACE, "DIAG_FAIL: %s", "Unsupported DS404 device data type");
        result = -22;
        break;
    }
    CANopenThrow::throwIfNegative(result);
    return value;
}

void CAnalogOutCANopenDS404::writeOn(unsigned int channel, bool on)
{
    Zub::CDS404AnalogOutFunctionBlock* hw = d->checkAnalogOutHwPtr(getName());
    // Tested after the block check, so an unconnected device still reports its error even when
    // on/off is known to be missing.
    if (!d->onOffSupported.load())
        return;
    const int result = hw->writeOn(static_cast<unsigned char>(channel & 0xFFu), on);
    if (result == OBJECT_DOES_NOT_EXIST) {
        d->onOffSupported.store(false);
        return;
    }
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->writeOn() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
}

bool CAnalogOutCANopenDS404::isOn(unsigned int channel)
{
    Zub::CDS404AnalogOutFunctionBlock* hw = d->checkAnalogOutHwPtr(getName());
    if (!d->onOffSupported.load())
        return true;
    bool state = false;
    const int result = hw->readOn(static_cast<unsigned char>(channel & 0xFFu), state);
    // Has to come before throwIfNegative, which would otherwise turn the missing object into an
    // error.
    if (result == OBJECT_DOES_NOT_EXIST) {
        d->onOffSupported.store(false);
        return true;
    }
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->readOn() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return state;
}

// Stays true until writeOn or isOn has met a node without the object, so before the first such
// call it is an assumption, not the node's answer. Reconnecting does not reset it.
bool CAnalogOutCANopenDS404::isOnOffSupported() const
{
    return d->onOffSupported.load();
}

// The count arrives in an unsigned char, so at most 255 channels can be reported.
unsigned short CAnalogOutCANopenDS404::getNoOfChannels() const
{
    unsigned char channels = 0;
    const int result = d->checkAnalogOutHwPtr(getName())->getNoOfChannels(channels);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->getNoOfChannels() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return channels;
}

IDeviceInterface* CAnalogOutCANopenDS404::device()
{
    return this;
}

Zub::CLogicalDevice* CAnalogOutCANopenDS404::getCANopenDevice() const
{
    return d->node;
}

} // namespace Orx
