/*
 * Keeps no state and ignores its arguments: readEvent leaves the message untouched, and
 * getBaudRate answers BAUDRATE_AUTO whatever rate was passed to open.
 */
#include "parlo/controller/sim/RS232CanController.h"

namespace Zub {

CRS232CanController::CRS232CanController() = default;
CRS232CanController::~CRS232CanController() = default;

int CRS232CanController::writeMsg(const CCANMsg&)
{
    return 0;
}

int CRS232CanController::readEvent(CCANMsg&, unsigned int*)
{
    return 0;
}

int CRS232CanController::open(eBaudRate)
{
    return 0;
}

int CRS232CanController::close()
{
    return 0;
}

eBaudRate CRS232CanController::getBaudRate() const
{
    return BAUDRATE_AUTO;
}

} // namespace Zub
