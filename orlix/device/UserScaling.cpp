/*
 * Chains two conversions: raw values pass through m_device and then m_user, and the way back runs
 * in reverse order. registerAt puts the object between a channel and its former scaling.
 */
#include "orlix/device/UserScaling.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/IScalable.h"

namespace Orx {

CUserScaling::CUserScaling() : m_user(new CLinearScaling(1.0, 0.0)) {}

CUserScaling::~CUserScaling() = default;

double CUserScaling::getScaledValue(double raw) const
{
    // With a device scaling that doubles and a user scaling that adds 1, raw 3 becomes 6 and then
    // 7; getUnscaledValue turns 7 into 6 and then 3.
    const double deviceScaled = m_device ? m_device->getScaledValue(raw) : raw;
    return m_user->getScaledValue(deviceScaled);
}

double CUserScaling::getUnscaledValue(double scaled) const
{
    const double deviceScaled = m_user->getUnscaledValue(scaled);
    return m_device ? m_device->getUnscaledValue(deviceScaled) : deviceScaled;
}

void CUserScaling::setActive(bool active)
{
    m_user->setActive(active);
}

void CUserScaling::setProperties(const boost::property_tree::ptree& properties)
{
    IScalingInterface::setProperties(properties);
}

double CUserScaling::getUserScaledValue(double deviceScaled) const
{
    return m_user->getScaledValue(deviceScaled);
}

double CUserScaling::getDeviceScaledValue(double userScaled) const
{
    return m_user->getUnscaledValue(userScaled);
}

void CUserScaling::registerAt(IScalable* channel)
{
    if (!channel)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "User scaling registered at no channel");
    // Stacking the object on itself would make m_device point to this, and each conversion would
    // recurse without end.
    if (channel->scaling() == this)
        return;
    // removeScaling hands over a current scaling that is not the default and
    // returns null while the default is current.
    std::unique_ptr<IScalingInterface> taken(channel->removeScaling());
    // Must precede the move, which empties taken. A default scaling is only borrowed and stays
    // owned by the channel.
    m_device = taken ? taken.get() : channel->scaling();
    m_ownedDevice = std::move(taken);
    channel->setScaling(this);
}

void CUserScaling::setUserScaling(IScalingInterface* scaling)
{
    if (!scaling)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "A user scaling must not be null");
    // Resetting to the pointer already held would free the scaling and keep a dangling pointer.
    if (scaling != m_user.get())
        m_user.reset(scaling);
}

} // namespace Orx
