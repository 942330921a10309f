/*
 * Gives the device a fixed set of function blocks, and reports success even when one of them is
 * not accepted.
 */
#include "parlo/driver/ds404/BeagleboneBlackController.h"

#include <memory>

namespace Zub {

CBeagleboneBlackController::CBeagleboneBlackController(CRemoteDevice* device)
    : CDS404MeasurementDevice(device)
{
}

CBeagleboneBlackController::~CBeagleboneBlackController() = default;

int CBeagleboneBlackController::setupFunctionBlocks()
{
    std::unique_ptr<CDS404FunctionBlock> blocks[] = {
        std::make_unique<CDS404AnalogInFunctionBlock>(this, DS404_DATA_TYPE_REAL32, 8),
        std::make_unique<CDS404AnalogOutFunctionBlock>(this, DS404_DATA_TYPE_REAL32, 2),
        std::make_unique<CDS404ControllerFunctionBlock>(this, DS404_DATA_TYPE_REAL32, 2),
        std::make_unique<CDS404DigOutFunctionBlock>(this, 2),
    };
    for (auto& block : blocks)
        if (addFunctionBlock(block.get()))
            block.release();
    return 0;
}

} // namespace Zub
