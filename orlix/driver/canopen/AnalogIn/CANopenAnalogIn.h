// The object-dictionary entry behind a channel of a CANopen analog input
// device, and the inhibit time of the transmit PDO that carries it. Drive
// and pump analog inputs implement it next to IAnalogInInterface.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/common/ObjDicIndex.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT ICANopenAnalogIn
{
public:
    virtual ~ICANopenAnalogIn();

    // Index and sub-index that hold the channel's value on the node.
    virtual Zub::CObjDicIndex channelObjDicIndex(unsigned char channel) = 0;

    // Sets the inhibit time (100 µs units) of the first transmit PDO that maps
    // the channel's entry; it reaches the node with the next PDO
    // configuration. The previous inhibit time; -1, nothing changed, when no
    // transmit PDO maps the entry or the object is no analog input of a
    // CANopen device.
    int setChannelInhibitTime(unsigned char channel, unsigned short inhibitTime);
};

} // namespace Orx
