/*
 * Manages the ownership of two scaling pointers that may name the same object. Conversions go
 * through m_current, which is the default or a replacement laid over it. Comparing the two
 * pointers before a delete keeps a shared object from being freed twice.
 */
#include "orlix/device/IScalable.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/LoggedThrow.h"

namespace Orx {

namespace {

// A null scaling would leave every later conversion without a scaling.
void refuseNull(const IScalingInterface* scaling)
{
    if (!scaling)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "A channel scaling must not be null");
}

} // namespace

// m_default copies m_current, which works because m_current is declared first and so initialised
// first.
IScalable::IScalable() : m_current(new CLinearScaling(1.0, 0.0)), m_default(m_current) {}

IScalable::~IScalable()
{
    if (m_current != m_default)
        delete m_current;
    delete m_default;
}

void IScalable::setScaling(IScalingInterface* scaling)
{
    // This must come before the delete below, which would otherwise free the very object being
    // installed.
    if (scaling == m_current)
        return;
    refuseNull(scaling);
    if (m_current != m_default)
        delete m_current;
    m_current = scaling;
}

IScalingInterface* IScalable::removeScaling()
{
    if (m_current == m_default)
        return nullptr;
    IScalingInterface* removed = m_current;
    m_current = m_default;
    return removed;
}

IScalingInterface* IScalable::scaling() const
{
    return m_current;
}

void IScalable::setSwScalingOn(bool on)
{
    if (IScalingInterface* current = scaling())
        current->setActive(on);
}

void IScalable::resetDefaultScaling()
{
    if (m_current == m_default)
        return;
    delete m_current;
    m_current = m_default;
}

void IScalable::setDefaultScaling(IScalingInterface* scaling)
{
    refuseNull(scaling);
    // Neither old scaling is freed when it is the one being installed.
    if (m_current != m_default && m_current != scaling)
        delete m_current;
    if (m_default != scaling)
        delete m_default;
    // The old pointer may already be freed. Null keeps setScaling from deleting it again, and from
    // returning early when scaling was already the current one.
    m_current = nullptr;
    m_default = scaling;
    setScaling(scaling);
}

double IScalable::getScaledValue(double raw) const
{
    return m_current->getScaledValue(raw);
}

double IScalable::getUnscaledValue(double scaled) const
{
    return m_current->getUnscaledValue(scaled);
}

} // namespace Orx
