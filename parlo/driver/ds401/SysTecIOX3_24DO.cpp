/*
 * Fixes the layout of an output-only module in code instead of reading it from the node.
 * setupFunctionalities adds the digital outputs that writeOutput later looks up, and setupPDOs
 * maps the objects behind them into one receive PDO.
 */
#include "parlo/driver/ds401/SysTecIOX3_24DO.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds401/SysTecEmcyErrCode.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/profiles/ds401/DS401Functionality_p.h"
#include "zub/ErrorCodes.h"

#include <memory>

namespace Zub {

namespace {
// The 24 outputs are three sub-indices of eight lines.
constexpr unsigned char OUTPUT_SUB_COUNT = 3;
} // namespace

CSysTecIOX3_24DO::CSysTecIOX3_24DO(CRemoteDevice* device)
    : CDS401GenericIoDevice(device)
{
}

CSysTecIOX3_24DO::~CSysTecIOX3_24DO() = default;

int CSysTecIOX3_24DO::setupFunctionalities()
{
    // A repeated set-up keeps the existing outputs.
    if (DigOut() != nullptr)
        return 0;
    auto outputs = std::make_unique<CDS401DigOutFunctionality>(this, DS401_DIG_GRANULARITY_8,
                                                               DS401_DIG_GRANULARITY_8, OUTPUT_LINES);
    // Ownership passes to the device only when it accepts the object; otherwise the unique_ptr
    // still holds it and deletes it on return.
    if (addFunctionality(outputs.get()))
        outputs.release();
    return 0;
}

int CSysTecIOX3_24DO::setupPDOs()
{
    CLogicalDeviceAccessGuard guard(this);
    // The node sets its PDOs up once; a second run only writes them again.
    if (pdoList(RX_PDO)->isEmpty()) {
        CRemoteRxPDO* pdo = createRemoteRxPDO(0);
        for (unsigned char sub = 1; sub <= OUTPUT_SUB_COUNT; ++sub) {
            // The order of these calls fixes the order in the frame: sub 1 comes first, sub 3
            // last.
            const int result = pdo->mapProcessData(1, DS401Objects::OBJ_OUTPUT, sub);
            if (result < 0)
                return PARLO_REPORT_ERROR("Return code ", result);
        }
    }
    return CDS401GenericIoDevice::setupPDOs();
}

int CSysTecIOX3_24DO::writeOutput(unsigned char channel, unsigned char value)
{
    CDS401DigOutFunctionality* outputs = DigOut();
    if (outputs == nullptr)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    return outputs->writeOutput(channel, value);
}

const char* CSysTecIOX3_24DO::getEmcyErrMsg(int code) const
{
    // The shared table answers with an empty text, not null, for codes it lacks.
    const char* text = SysTecIOXx::EmcyErrCode::toString(code);
    return text[0] != '\0' ? text : CDS401GenericIoDevice::getEmcyErrMsg(code);
}

} // namespace Zub
