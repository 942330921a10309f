// One functionality of a CiA 401 node as the master sees it (digital inputs,
// digital outputs, analog inputs or analog outputs): the logical device it
// works through, its kind and the listener its change events go to. Channels
// are 0-based; channel n is sub-index n + 1 of the functionality's objects.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds401/DS401FunctionalityId.h"

#include <memory>

namespace Zub {

class CLogicalDevice;
class IEventListener;
class CDS401FunctionalityPrivate;

// Width of the analog objects; added to the base index (6400h / 6410h).
enum eAnalogIoAccessType {
    DS401_ANALOG_ACCESS_8BIT = 0,
    DS401_ANALOG_ACCESS_16BIT = 1,
    DS401_ANALOG_ACCESS_32BIT = 2,
    // 6403h / 6413h: never served.
    DS401_ANALOG_ACCESS_FLOAT = 3,
};

// Width of one digital object as a bit value, so a set of widths fits a byte.
enum eDigIoGranularity {
    DS401_DIG_GRANULARITY_1 = 1, // never accepted
    DS401_DIG_GRANULARITY_8 = 2,
    DS401_DIG_GRANULARITY_16 = 4,
    DS401_DIG_GRANULARITY_32 = 8,
};

// Event id of a changed input; the listener gets (channel << 8) | id.
constexpr int DS401_EVENT_INPUT_CHANGED = 1;

class PARLO_EXPORT CDS401Functionality
{
public:
    CDS401Functionality(CLogicalDevice* device, eDS401FunctionalityId id);
    virtual ~CDS401Functionality();
    CDS401Functionality(const CDS401Functionality&) = delete;
    CDS401Functionality& operator=(const CDS401Functionality&) = delete;

    // Finds out what the node has; 0 or a negative SDK code.
    virtual int init();

    eDS401FunctionalityId getFunctionalityType() const;
    // May be replaced or cleared (null) at any time, from any thread.
    void setEventListener(IEventListener* listener);
    // The listener's deviceEvent with (channel << 8) | id, channel being
    // subIndex - 1 taken to 8 bits; nothing without a listener.
    void emitEvent(unsigned char subIndex, int eventId);

protected:
    explicit CDS401Functionality(std::unique_ptr<CDS401FunctionalityPrivate> d);
    CLogicalDevice* logicalDevice() const;
    CDS401FunctionalityPrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<CDS401FunctionalityPrivate> d;
};

} // namespace Zub
