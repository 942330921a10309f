/*
 * Builds a master on a new bus with the caller's controller, possibly null; connecting adds
 * nothing to the base behaviour.
 */
#include "parlo/master/Win32CANopenMaster.h"

#include "parlo/bus/CANopenBus.h"

namespace Zub {

CWin32CANopenMaster::CWin32CANopenMaster(ICANController* controller)
    : CCANopenMaster(new CCANopenBus, controller)
{
}

CWin32CANopenMaster::~CWin32CANopenMaster()
{
    shutDownNetwork();
}

int CWin32CANopenMaster::connect(eBaudRate rate, bool preOperational)
{
    return CCANopenMaster::connect(rate, preOperational);
}

} // namespace Zub
