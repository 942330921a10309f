// The master's profile object of a CiA 404 measuring device or controller
// (logical device 0). Its function blocks are not discovered: each device
// class states them in setupFunctionBlocks, which runs when the node is
// initialised. Changes of the blocks' objects that arrive in PDOs go to the
// block they belong to.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds404/DS404AnalogInFunctionBlock.h"
#include "parlo/profiles/ds404/DS404AnalogOutFunctionBlock.h"
#include "parlo/profiles/ds404/DS404ControllerFunctionBlock.h"
#include "parlo/profiles/ds404/DS404DigitalFunctionBlocks.h"

#include <memory>

namespace Zub {

class CDS404MeasurementDevicePrivate;

class PARLO_EXPORT CDS404MeasurementDevice : public CLogicalDevice
{
public:
    explicit CDS404MeasurementDevice(CRemoteDevice* device);
    // Deletes the blocks.
    ~CDS404MeasurementDevice() override;

    // Null for an empty slot or an unknown id.
    CDS404FunctionBlock* getFunctionBlock(eDS404FunctionBlockId id) const;
    CDS404AnalogInFunctionBlock* getFunctionBlockAnalogIn() const;
    CDS404DigOutFunctionBlock* getFunctionBlockDigitalOut() const;
    CDS404AnalogOutFunctionBlock* getFunctionBlockAnalogOut() const;
    CDS404ControllerFunctionBlock* getFunctionBlockController() const;

    static bool isFunctionBlockPresent(unsigned int deviceType, eDS404FunctionBlockId id);

    // The logical device's own, then (when that gave 0) setupFunctionBlocks.
    int initCommParam() override;
    // Creates the device's blocks; this class has none.
    virtual int setupFunctionBlocks();
    const char* getEmcyErrMsg(int code) const override;

protected:
    // Takes the block into the slot of its id; false (not taken) when the
    // slot is filled.
    bool addFunctionBlock(CDS404FunctionBlock* block);
    // Empties the block table without deleting; for constructors only.
    void privConstr();
    // TxPDO 0 (inhibit time 10 ms) and RxPDO 0, both without mapping, on
    // the master's side only; 0.
    int setupPDOs() override;
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

private:
    std::unique_ptr<CDS404MeasurementDevicePrivate> d;
};

} // namespace Zub
