/*
 * Holds what the functionalities have in common, namely the private data with device, kind and
 * listener, and the path by which a change event reaches that listener.
 */
#include "parlo/profiles/ds401/DS401Functionality.h"

#include "parlo/profiles/ProfileData.h"
#include "parlo/profiles/ds401/DS401Functionality_p.h"
#include "zub/EventListener.h"

namespace Zub {

CDS401Functionality::CDS401Functionality(CLogicalDevice* device, eDS401FunctionalityId id)
    : d(new CDS401FunctionalityPrivate(device, id))
{
}

CDS401Functionality::CDS401Functionality(std::unique_ptr<CDS401FunctionalityPrivate> priv)
    : d(std::move(priv))
{
}

// Defined here because the unique_ptr needs the complete private type to delete it, and the header
// only declares that type.
CDS401Functionality::~CDS401Functionality() = default;

int CDS401Functionality::init()
{
    return 0;
}

eDS401FunctionalityId CDS401Functionality::getFunctionalityType() const
{
    return d->type;
}

void CDS401Functionality::setEventListener(IEventListener* listener)
{
    d->listener.store(listener);
}

// The listener is loaded once, so clearing it between the test and the call cannot produce a null
// call. Clearing does not wait for a running deviceEvent, so the listener must outlive it.
void CDS401Functionality::emitEvent(unsigned char subIndex, int eventId)
{
    IEventListener* listener = d->listener.load();
    if (listener == nullptr)
        return;
    listener->deviceEvent(ProfileData::ioEventCode(subIndex, eventId));
}

CLogicalDevice* CDS401Functionality::logicalDevice() const
{
    return d->device;
}

} // namespace Zub
