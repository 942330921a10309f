/*
 * Imitates a selector valve by storing a zero-based position and a count in the private object
 * that IValve holds. setProperties supplies the count, and toggle combines it with the stored
 * position before going through switchToPosition. Connecting and disconnecting do nothing, so the
 * valve answers the same in either state.
 */
#include "orlix/driver/vici/SimViciValve.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/valve/IValve_p.h"
#include "orlix/driver/vici/ViciPositionCount.h"

#include <atomic>
#include <mutex>

namespace Orx {

class CSimViciValvePrivate : public IValvePrivate
{
public:
    explicit CSimViciValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // Starting at 1 keeps the modulo in toggle defined before setProperties has run.
    int positionCount = 1;
    // Atomic because the position methods do not take accessMutex themselves.
    std::atomic<int> position{0};
    mutable std::mutex accessMutex;
};

CSimViciValve::CSimViciValve(const std::string& name)
    : IValve(name, new CSimViciValvePrivate(this)), IDeviceInterface(name)
{
}

CSimViciValve::~CSimViciValve() = default;

// The cast holds because the constructor hands IValve exactly this private type.
CSimViciValvePrivate* CSimViciValve::d_func()
{
    return static_cast<CSimViciValvePrivate*>(IValve::d_func());
}

const CSimViciValvePrivate* CSimViciValve::d_func() const
{
    return static_cast<const CSimViciValvePrivate*>(IValve::d_func());
}

void CSimViciValve::setProperties(const boost::property_tree::ptree& properties)
{
    IValve::setProperties(properties);
    IDeviceInterface::setProperties(properties);
    d_func()->positionCount = Vici::positionCountOf(properties);
}

void CSimViciValve::switchToPosition(int position)
{
    d_func()->position = position;
}

void CSimViciValve::toggle()
{
    // With 4 positions, 3 gives (3 + 1) % 4 = 0, so the last position wraps to the first.
    switchToPosition((actualValvePosition() + 1) % numberOfValvePositions());
}

int CSimViciValve::actualValvePosition()
{
    return d_func()->position;
}

int CSimViciValve::numberOfValvePositions() const
{
    return d_func()->positionCount;
}

void CSimViciValve::initializeHardware(int, int)
{
    d_func()->position = 0;
}

void CSimViciValve::lockDeviceAccess() const
{
    d_func()->accessMutex.lock();
}

void CSimViciValve::unlockDeviceAccess() const
{
    d_func()->accessMutex.unlock();
}

void CSimViciValve::connectToDevice()
{
}

void CSimViciValve::disconnectFromDevice()
{
}

std::uint32_t CSimViciValve::readLastDevErr()
{
    return 0;
}

std::string CSimViciValve::getDevErrMsg(std::uint32_t) const
{
    return "Simulated Error Message";
}

IObjectDictionaryInterface* CSimViciValve::getObjectDictionaryInterface()
{
    return nullptr;
}

} // namespace Orx
