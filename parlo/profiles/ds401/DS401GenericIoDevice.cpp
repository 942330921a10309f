/*
 * Creates the functionality objects of a remote CiA 401 node from its device type and routes
 * incoming process data to them. Initialisation runs the base class first, then reads the device
 * type and visits the four ids, creating an object where a slot is empty and calling init on
 * whatever the slot holds. The slots are the shared state: filling one takes the device-access
 * guard, while lookups only load the atomic. A filled slot keeps its object until the destructor,
 * so a pointer handed out lives as long as the device.
 */
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include "parlo/common/DeviceTypeObject.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds401/EmcyErrCode.h"

#include <atomic>

namespace Zub {

namespace {

constexpr int FUNCTIONALITY_SLOTS = 4;
// The order of set-up: both digital kinds, then analog outputs before inputs.
constexpr eDS401FunctionalityId SETUP_ORDER[FUNCTIONALITY_SLOTS] = {DS401_DIGITAL_INPUTS, DS401_DIGITAL_OUTPUTS,
                                                                    DS401_ANALOG_OUTPUTS, DS401_ANALOG_INPUTS};

// Guards each use of an id as array index or shift count in the functions below: 3 passes, 4 and
// -1 do not.
bool isSlot(int id)
{
    return id >= 0 && id < FUNCTIONALITY_SLOTS;
}

} // namespace

// Slots are filled during set-up while "CAN Event" may already look them up.
class CDS401GenericIoDevicePrivate
{
public:
    // Indexed by functionality id; null marks a slot that is still empty.
    std::atomic<CDS401Functionality*> slots[FUNCTIONALITY_SLOTS] = {};
};

CDS401GenericIoDevice::CDS401GenericIoDevice(CRemoteDevice* device)
    : CLogicalDevice(device, 0)
    , d(new CDS401GenericIoDevicePrivate)
{
}

CDS401GenericIoDevice::~CDS401GenericIoDevice()
{
    // Off the bus first: no PDO may reach a functionality being deleted.
    removeListenersFromBus();
    // The exchange empties the slot before the delete runs, so a later lookup gets null instead of
    // a dangling pointer.
    for (auto& slot : d->slots)
        delete slot.exchange(nullptr);
}

bool CDS401GenericIoDevice::createFunctionality(eDS401FunctionalityId id)
{
    if (!isSlot(id))
        return false;
    // Test and store share one guard; otherwise two callers could both find the slot empty and the
    // second store would leak the first object.
    CLogicalDeviceAccessGuard guard(this);
    if (d->slots[id].load() != nullptr)
        return false;
    d->slots[id].store(createFunctionalityObject(id));
    return true;
}

bool CDS401GenericIoDevice::addFunctionality(CDS401Functionality* functionality)
{
    if (functionality == nullptr || !isSlot(functionality->getFunctionalityType()))
        return false;
    CLogicalDeviceAccessGuard guard(this);
    CDS401Functionality* expected = nullptr;
    // Ownership passes only when the exchange finds null in the slot. On false the caller still
    // owns the object.
    return d->slots[functionality->getFunctionalityType()].compare_exchange_strong(expected, functionality);
}

CDS401Functionality* CDS401GenericIoDevice::getFunctionality(eDS401FunctionalityId id) const
{
    return isSlot(id) ? d->slots[id].load() : nullptr;
}

CDS401DigInFunctionality* CDS401GenericIoDevice::DigIn() const
{
    // The cast also gives null when the slot holds an object of an unrelated class, so callers
    // must test the result even for a filled slot.
    return dynamic_cast<CDS401DigInFunctionality*>(getFunctionality(DS401_DIGITAL_INPUTS));
}

CDS401DigOutFunctionality* CDS401GenericIoDevice::DigOut() const
{
    return dynamic_cast<CDS401DigOutFunctionality*>(getFunctionality(DS401_DIGITAL_OUTPUTS));
}

CDS401AnalogInFunctionality* CDS401GenericIoDevice::AnalogIn() const
{
    return dynamic_cast<CDS401AnalogInFunctionality*>(getFunctionality(DS401_ANALOG_INPUTS));
}

CDS401AnalogOutFunctionality* CDS401GenericIoDevice::AnalogOut() const
{
    return dynamic_cast<CDS401AnalogOutFunctionality*>(getFunctionality(DS401_ANALOG_OUTPUTS));
}

bool CDS401GenericIoDevice::isFunctionalityPresent(unsigned int deviceType, eDS401FunctionalityId id)
{
    // For device type 00030191h, bits 16 and 17 are set: ids 0 and 1 are present, while id 2 tests
    // 00040000h and is absent.
    return isSlot(id) && (deviceType & (1u << (16 + id))) != 0;
}

bool CDS401GenericIoDevice::isDevPdoMapSupp(unsigned int deviceType)
{
    return (deviceType & (1u << 23)) != 0;
}

int CDS401GenericIoDevice::initCommParam()
{
    int result = CLogicalDevice::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = setupFunctionalities();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

int CDS401GenericIoDevice::setupFunctionalities()
{
    // Held across the whole set-up. setupFunctionality takes the same guard again on this thread,
    // so the lock has to allow nesting.
    CLogicalDeviceAccessGuard guard(this);
    CDeviceTypeObject deviceType;
    int result = readDeviceType(deviceType);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    for (eDS401FunctionalityId id : SETUP_ORDER) {
        result = setupFunctionality(id, deviceType);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return result;
}

int CDS401GenericIoDevice::setupFunctionality(eDS401FunctionalityId id, const CDeviceTypeObject& deviceType)
{
    if (!isSlot(id))
        return 0;
    CLogicalDeviceAccessGuard guard(this);
    // An object put into the slot earlier is kept and still initialised below, even when the
    // device type does not announce its kind.
    if (d->slots[id].load() == nullptr && isFunctionalityPresent(deviceType, id))
        d->slots[id].store(createFunctionalityObject(id));
    CDS401Functionality* functionality = d->slots[id].load();
    return functionality != nullptr ? functionality->init() : 0;
}

CDS401Functionality* CDS401GenericIoDevice::createFunctionalityObject(eDS401FunctionalityId id)
{
    switch (id) {
    case DS401_DIGITAL_INPUTS: return new CDS401DigInFunctionality(this);
    case DS401_DIGITAL_OUTPUTS: return new CDS401DigOutFunctionality(this);
    case DS401_ANALOG_INPUTS: return new CDS401AnalogInFunctionality(this);
    case DS401_ANALOG_OUTPUTS: return new CDS401AnalogOutFunctionality(this);
    default: return nullptr;
    }
}

void CDS401GenericIoDevice::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // The mask keeps the first object of each block of sixteen: 6020h passes, 6023h does not.
    if (index >= 0x6000 && index <= 0x61FF && (index & 0x000F) == 0) {
        if (CDS401DigInFunctionality* inputs = DigIn())
            inputs->handleInputChange(index, subIndex);
    } else if (index >= 0x6400 && index <= 0x6402) {
        if (CDS401AnalogInFunctionality* inputs = AnalogIn())
            inputs->handleInputChange(index, subIndex);
    }
}

const char* CDS401GenericIoDevice::getEmcyErrMsg(int code) const
{
    return DS401::EmcyErrCode::toString(code);
}

} // namespace Zub
