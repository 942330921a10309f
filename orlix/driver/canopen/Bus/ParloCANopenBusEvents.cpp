// What the CANopen network reports becomes events of the environment, built
// on the stack's "CAN Event" thread; and the CAN trace on "CANLogger".
#include "orlix/common/Loggers.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"
#include "orlix/device/EmergencyEvent.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenEvents.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus_p.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/master/CANopenMaster.h"
#include "zub/Guard.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>

namespace Orx {

// Turns one stack event into at most one environment event: build by type, then pass it through
// the forwarding gate.
void ParloCANopenBusPrivate::handleStackEvent(const Zub::CStackEventData& event)
{
    // Stays null for an unknown event type and for a node without a device; such events end here
    // after a warning.
    std::shared_ptr<CEvent> built;
    try {
        // Built under the map lock, so the device named cannot leave the bus
        // meanwhile; handed over after it.
        Zub::CGuard guard(mapLock);
        switch (event.EventType) {
        case Zub::STACK_EVENT_NMT:
            built = createCommStateEvent(event);
            break;
        case Zub::STACK_EVENT_DLL:
            // Data link and error events concern the network as a whole, so they carry the bus and
            // need no node lookup.
            built = std::make_shared<CANopen::CDataLinkLayerEvent>(bus, event.Data1);
            break;
        case Zub::STACK_EVENT_ERR:
            built = std::make_shared<CANopen::CErrorEvent>(bus, event.Data1);
            break;
        case Zub::STACK_EVENT_EMCY:
            built = createEmergencyEvent(event);
            break;
        case Zub::STACK_EVENT_GUARD:
            built = createDeviceGuardingEvent(event);
            break;
        default:
            LOG4CPLUS_WARN(eventLogger(), "Unknown event ID " << unsigned(event.EventType));
            break;
        }
    } catch (const std::exception& e) {
        // Nothing may leave the stack's event thread.
        LOG4CPLUS_ERROR(eventLogger(), "Stack event of bus " << name << " dropped: " << e.what());
        return;
    }
    if (!built)
        return;
    // Only nodes with an attached device get this far. The low byte of Data1 is the node id, so
    // 0x105 means node 5. The warning is written even when forwarding has already stopped.
    if (event.EventType == Zub::STACK_EVENT_NMT && event.Data2 == Zub::NMT_EVENT_INITIALISING)
        LOG4CPLUS_WARN(eventLogger(), "NodeId " << (event.Data1 & 0xFF) << " on bus " << name
                                                << " booted again: it is pre-operational with its default configuration");
    // The map lock ended with the try block, so it is not held while the event is signalled.
    forwardEvent(built);
}

namespace {

// The caller must hold the map lock, since the map is read by reference. The result is the first
// driver added for the node, also when several share it.
IDeviceInterface* deviceOfNode(const std::map<unsigned char, ParloCANopenBusPrivate::NodeEntry>& nodeMap,
                               const Zub::CStackEventData& event)
{
    const auto entry = nodeMap.find(static_cast<unsigned char>(event.Data1 & 0xFF));
    if (entry != nodeMap.end())
        return entry->second.device;
    LOG4CPLUS_WARN(eventLogger(), "Unknown node ID " << event.Data1);
    return nullptr;
}

} // namespace

namespace {

// An event of type E for the device of the event's node; none for a node
// that no device of the bus uses.
template <class E>
std::shared_ptr<CEvent> nodeEvent(Zub::CMutex& mapLock,
                                  const std::map<unsigned char, ParloCANopenBusPrivate::NodeEntry>& nodeMap,
                                  const Zub::CStackEventData& event)
{
    // handleStackEvent already holds this lock on the same thread, so the mutex has to allow
    // nested locking.
    Zub::CGuard guard(mapLock);
    IDeviceInterface* device = deviceOfNode(nodeMap, event);
    if (device == nullptr)
        return nullptr;
    // E must be constructible from the device and the event's second data word, which both node
    // event types below take.
    return std::make_shared<E>(device, event.Data2);
}

} // namespace

std::shared_ptr<CEvent> ParloCANopenBusPrivate::createCommStateEvent(const Zub::CStackEventData& event)
{
    // Shares its lookup with the guarding event; only the event class differs.
    return nodeEvent<CANopen::CCommStateEvent>(mapLock, nodeMap, event);
}

std::shared_ptr<CEvent> ParloCANopenBusPrivate::createDeviceGuardingEvent(const Zub::CStackEventData& event)
{
    return nodeEvent<CANopen::CDeviceGuardingEvent>(mapLock, nodeMap, event);
}

std::shared_ptr<CEvent> ParloCANopenBusPrivate::createEmergencyEvent(const Zub::CStackEventData& event)
{
    Zub::CGuard guard(mapLock);
    IDeviceInterface* device = deviceOfNode(nodeMap, event);
    if (device == nullptr)
        return nullptr;
    const Zub::CEmcyMsg message(event.Msg);
    auto* canopenDevice = dynamic_cast<ICANopenDeviceInterface*>(device);
    // The driver translates the message while the map lock is held, so its getDevErrMsgEx must not
    // wait for a thread that needs that lock. A device without the CANopen interface gives an
    // empty text.
    const std::string text = canopenDevice != nullptr ? canopenDevice->getDevErrMsgEx(message) : std::string();
    return std::make_shared<CEmergencyEvent>(device, message.emergencyErrorCode(), text);
}

void ParloCANopenBusPrivate::forwardEvent(std::shared_ptr<CEvent>& event)
{
    // The gate stays closed to others during signalEvent, so the flag cannot change between the
    // test and the signal.
    Zub::CGuard guard(eventGate);
    if (forwarding)
        CEnvironment::getInstance()->signalEvent(event);
}

// Waits for a signalEvent call in progress. Once this returns, no further event passes the gate
// while the flag stays false.
void ParloCANopenBusPrivate::stopForwardingEvents()
{
    Zub::CGuard guard(eventGate);
    forwarding = false;
}

void ParloCANopenBusPrivate::initCANLogger()
{
    // Whether frames are traced is decided here, once: a trace configured
    // later does not start it, and without one frames cost nothing.
    if (!log4cplus::Logger::exists(LOG4CPLUS_TEXT("CANLogger")))
        return;
    log4cplus::Logger& logger = canLogger();
    if (!logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
        return;
    Zub::CCANopenBus* canBus = master->Bus();
    // Both callbacks hold a bare pointer to this object, so it must outlive the stack bus's use of
    // them.
    canBus->setCANRxCallback(Zub::CCANopenBus::MsgCallback(this, &ParloCANopenBusPrivate::canMsgRxCallback));
    canBus->setCANTxCallback(Zub::CCANopenBus::MsgCallback(this, &ParloCANopenBusPrivate::canMsgTxCallback));
    LOG4CPLUS_INFO(logger, "CAN logger initialized - TRACE active");
}

void ParloCANopenBusPrivate::canMsgRxCallback(const Zub::CCANMsg& msg)
{
    log4cplus::Logger& logger = canLogger();
    // The level is read again for each frame, so raising it at run time silences the trace
    // although the callbacks stay installed.
    if (logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
        LOG4CPLUS_TRACE(logger, "RX<---: " << msg.toString());
}

void ParloCANopenBusPrivate::canMsgTxCallback(const Zub::CCANMsg& msg)
{
    log4cplus::Logger& logger = canLogger();
    // Sent frames follow the same rule: the text is built only while TRACE is enabled.
    if (logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
        LOG4CPLUS_TRACE(logger, "TX--->: " << msg.toString());
}

} // namespace Orx
