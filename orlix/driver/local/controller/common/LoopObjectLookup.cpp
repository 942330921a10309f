/*
 * Composes the message of a failed name lookup and finds out which kind of object a name belongs
 * to instead. The exception keeps the parts of its message as well as the text, so that
 * addParentElement and setEntryName can compose it anew while it passes up. kindOfNamedObject asks
 * the device layer's name servers in turn and reports the first that holds the name.
 */
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"

#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IControllerChannel.h"
#include "orlix/device/io/IControllerInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/valve/IValve.h"

namespace Orx {

namespace {

std::string lookupText(const std::string& entryName, const std::string& key,
                       const std::string& objectName, const std::string& kind,
                       const std::string& foundKind)
{
    // For key input and object AI1 the text starts "Key input names AI1"; with entry Oven it
    // starts "Channel Oven: key input names AI1".
    std::string text = entryName.empty() ? "Key " : "Channel " + entryName + ": key ";
    text += key + " names " + objectName;
    // An empty foundKind means that no server held the name; kind then stays out of the text.
    if (foundKind.empty())
        text += ", but no object of that name exists";
    else
        text += ", which is " + foundKind + ", not " + kind;
    return text;
}

} // namespace

// The base is initialised before the members, so the text is made from the arguments; composeText
// would read strings not yet constructed. The entry name starts empty.
CLoopObjectLookupException::CLoopObjectLookupException(const std::string& key,
                                                       const std::string& objectName,
                                                       const std::string& kind,
                                                       const std::string& foundKind)
    : CConfigurationException(lookupText(std::string(), key, objectName, kind, foundKind)),
      m_key(key), m_objectName(objectName), m_kind(kind), m_foundKind(foundKind)
{
}

CLoopObjectLookupException::~CLoopObjectLookupException() = default;

void CLoopObjectLookupException::addParentElement(const std::string& element)
{
    // Parents are added from the inside out: key channel, given input and then loop, becomes
    // input.channel and then loop.input.channel.
    m_key = element + "." + m_key;
    // The text is the standard exception's own, so that a copy sliced to a
    // base keeps it too.
    std::logic_error::operator=(std::logic_error(composeText()));
}

void CLoopObjectLookupException::setEntryName(const std::string& entryName)
{
    m_entryName = entryName;
    // std::logic_error has no setter for its text, so a new one is assigned over the base. A
    // second call replaces the entry name rather than adding to it.
    std::logic_error::operator=(std::logic_error(composeText()));
}

std::string CLoopObjectLookupException::composeText() const
{
    return lookupText(m_entryName, m_key, m_objectName, m_kind, m_foundKind);
}

// The order decides when several servers hold the name: one borne by both a pump and a valve is
// reported as a pump. The phrases carry their article because lookupText puts them straight after
// "which is".
std::string kindOfNamedObject(const std::string& name)
{
    // Channels first: they are what loops name most.
    if (CAnalogInChannel::NameServer.isRegistered(name))
        return "an analog input channel";
    if (CAnalogOutChannel::NameServer.isRegistered(name))
        return "an analog output channel";
    if (CDigitalInChannel::NameServer.isRegistered(name))
        return "a digital input channel";
    if (CDigitalOutChannel::NameServer.isRegistered(name))
        return "a digital output channel";
    if (IControllerChannel::NameServer.isRegistered(name))
        return "a controller channel";
    if (IPumpInterface::NameServer.isRegistered(name))
        return "a pump";
    if (IValve::NameServer.isRegistered(name))
        return "a valve";
    if (IAxisInterface::NameServer.isRegistered(name))
        return "an axis";
    if (IAnalogInInterface::NameServer.isRegistered(name))
        return "an analog input device";
    if (IAnalogOutInterface::NameServer.isRegistered(name))
        return "an analog output device";
    if (IDigitalInInterface::NameServer.isRegistered(name))
        return "a digital input device";
    if (IDigitalOutInterface::NameServer.isRegistered(name))
        return "a digital output device";
    if (IControllerInterface::NameServer.isRegistered(name))
        return "a controller device";
    // lookupText takes the empty string as its sign that no such object exists.
    return std::string();
}

} // namespace Orx
