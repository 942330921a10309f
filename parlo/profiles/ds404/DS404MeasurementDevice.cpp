/*
 * Keeps a device's function blocks in a table indexed by block id and links them to the bus.
 * Initialisation runs the base class's part and then setupFunctionBlocks, where a derived class
 * hands over its blocks through addFunctionBlock. A change arriving from the bus is matched to a
 * block by object index and passed on. The table owns the blocks until the destructor deletes
 * them.
 */
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include "parlo/common/StackDiag.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/profiles/ds404/EmcyErrCode.h"

#include <atomic>

namespace Zub {

namespace {

// CANopen counts inhibit time in units of 100 µs, so 100 gives 10 ms.
constexpr unsigned short DEFAULT_TX_INHIBIT_TIME = 100;

bool isSlot(int id)
{
    return id >= 0 && id < DS404_FUNCTION_BLOCK_SLOTS;
}

bool inRange(unsigned short index, unsigned short first, unsigned short last)
{
    return index >= first && index <= last;
}

// The block an object of the profile belongs to; -1 for none.
int blockOfObject(unsigned short index)
{
    // The ranges do not overlap, so the order of the tests is free. Of the integer forms only the
    // listed indexes match: 0x7130 is analog input, while 0x8130 belongs to no block.
    if (inRange(index, 0x6100, 0x61B1) || index == 0x7100 || index == 0x7130 || index == 0x9100 || index == 0x9130)
        return DS404_ANALOG_INPUT;
    if (inRange(index, 0x6000, 0x6030))
        return DS404_DIGITAL_INPUT;
    if (inRange(index, 0x6200, 0x6280))
        return DS404_DIGITAL_OUTPUT;
    if (inRange(index, 0x6300, 0x6342))
        return DS404_ANALOG_OUTPUT;
    if (inRange(index, 0x6400, 0x6458) || index == 0x7400 || index == 0x9400)
        return DS404_CONTROLLER;
    return -1;
}

} // namespace

// Slots are filled during set-up while "CAN Event" may already look them up.
class CDS404MeasurementDevicePrivate
{
public:
    std::atomic<CDS404FunctionBlock*> slots[DS404_FUNCTION_BLOCK_SLOTS] = {};
};

CDS404MeasurementDevice::CDS404MeasurementDevice(CRemoteDevice* device)
    : CLogicalDevice(device, 0)
    , d(new CDS404MeasurementDevicePrivate)
{
    privConstr();
}

CDS404MeasurementDevice::~CDS404MeasurementDevice()
{
    // Off the bus first: no PDO may reach a block being deleted.
    removeListenersFromBus();
    // Each slot is emptied before its block is deleted; deleting the null of an empty slot does
    // nothing.
    for (auto& slot : d->slots)
        delete slot.exchange(nullptr);
}

void CDS404MeasurementDevice::privConstr()
{
    for (auto& slot : d->slots)
        slot.store(nullptr);
}

bool CDS404MeasurementDevice::addFunctionBlock(CDS404FunctionBlock* block)
{
    if (block == nullptr || !isSlot(block->getFunctionBlockType()))
        return false;
    CDS404FunctionBlock* expected = nullptr;
    // Testing and filling the slot is one atomic step, so a second block with the same id cannot
    // displace the first. A refused block is not stored, and the destructor here will not delete
    // it.
    return d->slots[block->getFunctionBlockType()].compare_exchange_strong(expected, block);
}

CDS404FunctionBlock* CDS404MeasurementDevice::getFunctionBlock(eDS404FunctionBlockId id) const
{
    return isSlot(id) ? d->slots[id].load() : nullptr;
}

CDS404AnalogInFunctionBlock* CDS404MeasurementDevice::getFunctionBlockAnalogIn() const
{
    // The cast also gives null when the slot holds a block of another class, since
    // addFunctionBlock looks only at the id.
    return dynamic_cast<CDS404AnalogInFunctionBlock*>(getFunctionBlock(DS404_ANALOG_INPUT));
}

CDS404DigOutFunctionBlock* CDS404MeasurementDevice::getFunctionBlockDigitalOut() const
{
    return dynamic_cast<CDS404DigOutFunctionBlock*>(getFunctionBlock(DS404_DIGITAL_OUTPUT));
}

CDS404AnalogOutFunctionBlock* CDS404MeasurementDevice::getFunctionBlockAnalogOut() const
{
    return dynamic_cast<CDS404AnalogOutFunctionBlock*>(getFunctionBlock(DS404_ANALOG_OUTPUT));
}

CDS404ControllerFunctionBlock* CDS404MeasurementDevice::getFunctionBlockController() const
{
    return dynamic_cast<CDS404ControllerFunctionBlock*>(getFunctionBlock(DS404_CONTROLLER));
}

bool CDS404MeasurementDevice::isFunctionBlockPresent(unsigned int deviceType, eDS404FunctionBlockId id)
{
    // The block bits start at bit 16 of the device type: 0x00120194 has bits 17 and 20 set, so ids
    // 1 and 4 are present.
    return isSlot(id) && (deviceType & (1u << (16 + id))) != 0;
}

int CDS404MeasurementDevice::initCommParam()
{
    int result = CLogicalDevice::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A positive result is returned as it is, without creating blocks.
    if (result == 0)
        result = setupFunctionBlocks();
    return result;
}

int CDS404MeasurementDevice::setupFunctionBlocks()
{
    // Reached when a derived class does not override this method; it is logged, yet the 0 lets
    // initialisation go on.
    PARLO_CHECK(false, "0");
    return 0;
}

int CDS404MeasurementDevice::setupPDOs()
{
    CLogicalDeviceAccessGuard guard(this);
    // The node sets its PDOs up once; a second run finds them made.
    if (pdoList(TX_PDO)->isEmpty())
        createRemoteTxPDO(0)->setInhibitTime(DEFAULT_TX_INHIBIT_TIME);
    if (pdoList(RX_PDO)->isEmpty())
        createRemoteRxPDO(0);
    return 0;
}

void CDS404MeasurementDevice::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    const int id = blockOfObject(index);
    if (id < 0)
        return;
    // The slot may still be empty during set-up; the change is then dropped.
    if (CDS404FunctionBlock* block = d->slots[id].load())
        block->handleProcDataChange(index, subIndex);
}

const char* CDS404MeasurementDevice::getEmcyErrMsg(int code) const
{
    return DS404::EmcyErrCode::toString(code);
}

} // namespace Zub
