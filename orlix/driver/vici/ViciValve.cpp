/*
 * Drives a serial selector valve through an interface object that valves on one port can share.
 * setProperties has to run first, since it obtains that object; connectToDevice then opens the
 * port. Switching and homing send a request and leave its outcome to rememberTakenPosition, which
 * either stores the position or marks it unknown and throws. Toggling starts from
 * actualValvePosition, which asks the valve only while the stored value is unknown.
 */
#include "orlix/driver/vici/ViciValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/valve/IValve_p.h"
#include "orlix/driver/vici/ViciPositionCount.h"
#include "selector_valve_io/ViciValveInterface.h"
#include "zub/ErrorCodes.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>
#include <mutex>

namespace Orx {

class CViciValvePrivate : public IValvePrivate
{
public:
    explicit CViciValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // Null until setProperties has run to its end once; configuredInterface turns that into an
    // exception.
    CViciValveInterface* interface = nullptr;
    QString serialPort;
    int deviceIndex = 0;
    int positionCount = 0;
    // Zero-based. After a command it holds the accepted target, which the valve may still be
    // moving towards.
    std::atomic<int> rememberedPosition{IValve::POSITION_UNKNOWN};
    mutable std::mutex accessMutex;
};

namespace {

// Used where the exception must carry a chosen code; elsewhere throwLogged builds it from the text
// alone.
[[noreturn]] void throwDeviceAccess(int code, const std::string& text)
{
    logThrow("CDeviceAccessException", text);
    throw CDeviceAccessException(code, text);
}

} // namespace

CViciValve::CViciValve(const std::string& name)
    : IValve(name, new CViciValvePrivate(this)), IDeviceInterface(name)
{
}

// The interface belongs to selector_valve_io and may serve other valves.
CViciValve::~CViciValve() = default;

CViciValvePrivate* CViciValve::d_func()
{
    return static_cast<CViciValvePrivate*>(IValve::d_func());
}

const CViciValvePrivate* CViciValve::d_func() const
{
    return static_cast<const CViciValvePrivate*>(IValve::d_func());
}

CViciValveInterface* CViciValve::valveInterface() const
{
    return d_func()->interface;
}

CViciValveInterface* CViciValve::configuredInterface() const
{
    CViciValveInterface* interface = d_func()->interface;
    if (interface == nullptr)
        throwDeviceAccess(ZUB_ERR_WRONG_DEVICE_STATE,
                          "Valve " + IDeviceInterface::getName() + " is not configured");
    return interface;
}

void CViciValve::setProperties(const boost::property_tree::ptree& properties)
{
    CViciValvePrivate* d = d_func();
    IValve::setProperties(properties);
    IDeviceInterface::setProperties(properties);
    d->deviceIndex = properties.get<int>("ValveDeviceIndex");
    d->serialPort = QString::fromStdString(properties.get<std::string>("SerialPort"));
    d->positionCount = Vici::positionCountOf(properties);
    // Comes after every key has been read: if one is missing or refused, a first configuration
    // leaves the interface null and later commands still report the valve as not configured.
    d->interface = CViciValveInterface::interfaceForPort(d->serialPort);
    if (d->interface == nullptr)
        d->interface = new CViciValveInterface(nullptr);
}

void CViciValve::connectToDevice()
{
    CViciValvePrivate* d = d_func();
    CViciValveInterface* interface = configuredInterface();
    qDebug() << "opening" << d->serialPort;
    if (interface->open(d->serialPort))
        return;
    const unsigned code = interface->error();
    const QString message =
        QCoreApplication::translate("Orx::CViciValve",
                                    "Cannot open serial communication to %1 on %2 - Error %3 - %4")
            .arg(QString::fromStdString(IDeviceInterface::getName()), d->serialPort)
            .arg(code)
            .arg(CViciValveInterface::errorToString(code));
    throwLogged<CDeviceAccessException>("CDeviceAccessException", message.toStdString());
}

// Also accepted before configuration. The remembered position survives closing, so after
// reconnecting actualValvePosition returns it without asking the valve, unless it was unknown.
void CViciValve::disconnectFromDevice()
{
    CViciValvePrivate* d = d_func();
    qDebug() << "closing" << d->serialPort;
    if (d->interface != nullptr)
        d->interface->close();
}

void CViciValve::switchToPosition(int position)
{
    CViciValvePrivate* d = d_func();
    // Position 2 goes out as 3. Without an interface configuredInterface throws before anything is
    // sent, which also lets rememberTakenPosition use the pointer unchecked.
    configuredInterface()->switchToPosition(position + 1, d->deviceIndex);
    // Fills %1 to %3 only; %4 and %5 stay open for the error code and text that
    // rememberTakenPosition adds.
    rememberTakenPosition(position, QCoreApplication::translate(
                                        "Orx::CViciValve", "Cannot switch %1 on %2 to position %3 - Error %4 - %5")
                                        .arg(QString::fromStdString(IDeviceInterface::getName()), d->serialPort)
                                        .arg(position));
}

void CViciValve::toggle()
{
    const int actual = actualValvePosition();
    const int count = numberOfValvePositions();
    // An unknown position has no next one; a count below 1 no remainder.
    if (actual < 0 || count < 1)
        throwDeviceAccess(ZUB_ERR_WRONG_DEVICE_STATE,
                          "Valve " + IDeviceInterface::getName()
                              + " cannot toggle: its position is not known");
    // With 6 positions, 5 gives (5 + 1) % 6 = 0, which goes to the line as 1.
    switchToPosition((actual + 1) % count);
}

int CViciValve::actualValvePosition()
{
    CViciValvePrivate* d = d_func();
    if (d->rememberedPosition == POSITION_UNKNOWN && d->interface != nullptr && d->interface->isOpen()) {
        // A failed read (0) leaves the position unknown, to be read again.
        const int read = d->interface->currentPosition(d->deviceIndex);
        // A line position of 3 is remembered as 2.
        if (read >= 1)
            d->rememberedPosition = read - 1;
    }
    return d->rememberedPosition;
}

int CViciValve::numberOfValvePositions() const
{
    return d_func()->positionCount;
}

bool CViciValve::isSwitchingPositionReached() const
{
    const CViciValvePrivate* d = d_func();
    if (d->interface == nullptr)
        return false;
    // Compares zero-based values: after switchToPosition(2) this becomes true once the valve
    // reports 3.
    return d->interface->currentPosition(d->deviceIndex) - 1 == d->rememberedPosition;
}

void CViciValve::initializeHardware(int, int)
{
    CViciValvePrivate* d = d_func();
    configuredInterface()->moveToHome(d->deviceIndex);
    rememberTakenPosition(0, QCoreApplication::translate("Orx::CViciValve", "Cannot home %1 on %2 - Error %3 - %4")
                                 .arg(QString::fromStdString(IDeviceInterface::getName()), d->serialPort));
}

// The outcome is taken from the interface's last request error, so this has to follow the request
// directly, before another request on the shared interface can replace that error.
void CViciValve::rememberTakenPosition(int position, const QString& failure)
{
    CViciValvePrivate* d = d_func();
    const unsigned code = d->interface->lastRequestError();
    if (code == CViciValveInterface::ERR_NONE) {
        d->rememberedPosition = position;
        return;
    }
    // Whether the valve moved is not known (it may have had the command and
    // its answer got lost): the next actualValvePosition reads it again.
    d->rememberedPosition = POSITION_UNKNOWN;
    // Each arg fills the lowest-numbered marker still open, so the code must come before the text.
    const QString message = QString(failure).arg(code).arg(CViciValveInterface::errorToString(code));
    throwLogged<CDeviceAccessException>("CDeviceAccessException", message.toStdString());
}

void CViciValve::lockDeviceAccess() const
{
    // A std::mutex is not recursive: a thread that holds the access must not lock it again.
    d_func()->accessMutex.lock();
}

void CViciValve::unlockDeviceAccess() const
{
    d_func()->accessMutex.unlock();
}

std::uint32_t CViciValve::readLastDevErr()
{
    CViciValveInterface* interface = d_func()->interface;
    return interface != nullptr ? interface->error() : 0;
}

std::string CViciValve::getDevErrMsg(std::uint32_t code) const
{
    return CViciValveInterface::errorToString(code).toStdString();
}

IObjectDictionaryInterface* CViciValve::getObjectDictionaryInterface()
{
    return nullptr;
}

} // namespace Orx
