/*
 * Reads position and speed from the encoder on each call and passes its events and emergencies on.
 * The constructor connects the emergency signal, and setEventListener() installs the caller's
 * listener on the encoder itself, so position events do not pass through this class. The
 * destructor undoes both while the private part still exists. position(), speed() and
 * setEventListener() need a non-null encoder, which the factory takes from the node lookup.
 */
#include "orlix/driver/canopen/Encoder/EncoderCANopenDS406.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IEncoderInterface_p.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds406/EncoderDevice.h"
#include "zub/Sigslot.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Orx {

class CEncoderCANopenDS406Private : public IEncoderInterfacePrivate,
                                    public sigslot::has_slots<sigslot::multi_threaded_local>
{
public:
    explicit CEncoderCANopenDS406Private(CEncoderCANopenDS406* owner)
        : IEncoderInterfacePrivate(owner)
        , owner(owner)
    {
    }
    ~CEncoderCANopenDS406Private() override = default;

    void onEmcy(const Zub::CEmcyMsg& message) { owner->emergencyOccurred()(message, owner->deviceInterface()); }

    CEncoderCANopenDS406* owner;
    // Belongs to the node the bus made.
    Zub::DS406::CEncoderDevice* encoder = nullptr;
    // True once setEventListener() has handed a listener, even a null one, to the encoder; the
    // destructor touches the encoder's listener only then.
    std::atomic<bool> listenerSet{false};
};

namespace {

// Position value changed.
constexpr std::uint32_t kPositionChangedEvent = 1u << 2;

} // namespace

CEncoderCANopenDS406::CEncoderCANopenDS406(Zub::DS406::CEncoderDevice* encoder, const std::string& name,
                                           CEncoderCANopenDS406Private* d)
    : IEncoderInterface(name, d != nullptr ? d : new CEncoderCANopenDS406Private(this))
    , CCANopenDeviceImpl(name)
{
    CEncoderCANopenDS406Private* p = d_func();
    p->encoder = encoder;
    if (encoder != nullptr)
        encoder->emcyReceived.connect(p, &CEncoderCANopenDS406Private::onEmcy);
    // The bit is added to what the base class set, so its events stay announced. Bit 2 stands for
    // event 2 and adds the value 4.
    supportedEvents().setValue(supportedEvents().value() | kPositionChangedEvent);
}

CEncoderCANopenDS406::~CEncoderCANopenDS406()
{
    CEncoderCANopenDS406Private* p = d_func();
    // Disconnected first so that no new emergency reaches onEmcy() while the owner is being
    // destroyed. The listener is cleared only if this driver set one; otherwise a listener that
    // others installed on the encoder stays.
    p->disconnect_all();
    if (p->listenerSet && p->encoder != nullptr)
        p->encoder->setEventListener(nullptr);
}

CEncoderCANopenDS406Private* CEncoderCANopenDS406::d_func()
{
    // Qualified because a plain d_func() would call itself. The cast holds as the constructor
    // accepts no private part of another type.
    return static_cast<CEncoderCANopenDS406Private*>(IEncoderInterface::d_func());
}

const CEncoderCANopenDS406Private* CEncoderCANopenDS406::d_func() const
{
    return static_cast<const CEncoderCANopenDS406Private*>(IEncoderInterface::d_func());
}

Zub::DS406::CEncoderDevice* CEncoderCANopenDS406::ds406CANopenDevice() const
{
    return d_func()->encoder;
}

Zub::CLogicalDevice* CEncoderCANopenDS406::getCANopenDevice() const
{
    return d_func()->encoder;
}

IDeviceInterface* CEncoderCANopenDS406::device()
{
    return this;
}

IDeviceInterface* CEncoderCANopenDS406::deviceInterface()
{
    return this;
}

double CEncoderCANopenDS406::position()
{
    int position = 0;
    DriveValues::check(ds406CANopenDevice()->readPosition(position));
    // The counts wrap as the encoder's own 32-bit value does.
    const auto sum = static_cast<std::uint32_t>(position) + static_cast<std::uint32_t>(d_func()->positionOffset);
    // A count of 2147483647 with an offset of 1 gives 0x80000000, which comes back as -2147483648.
    return static_cast<std::int32_t>(sum);
}

double CEncoderCANopenDS406::speed()
{
    short speed = 0;
    DriveValues::check(ds406CANopenDevice()->readSpeed(speed));
    return speed;
}

void CEncoderCANopenDS406::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    IEncoderInterface::setProperties(properties);
}

// Nothing to bind: the encoder arrives in the constructor, which also connects its emergency
// signal.
void CEncoderCANopenDS406::connectToDevice()
{
}

void CEncoderCANopenDS406::setEventListener(Zub::IEventListener* listener)
{
    IDeviceInterface::setEventListener(listener);
    ds406CANopenDevice()->setEventListener(listener);
    d_func()->listenerSet = true;
}

bool CEncoderCANopenDS406::supportsDeviceEvents() const
{
    return true;
}

CEncoderCANopenDS406Factory::CEncoderCANopenDS406Factory() = default;
CEncoderCANopenDS406Factory::~CEncoderCANopenDS406Factory() = default;

std::string CEncoderCANopenDS406Factory::getTypeName() const
{
    return "Orx::CEncoderCANopenDS406";
}

const char* CEncoderCANopenDS406Factory::simulatedTypeName() const
{
    return "Orx::CSimEncoder";
}

IDeviceInterface* CEncoderCANopenDS406Factory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::DS406::CEncoderDevice");
    auto* encoder = lookup.typedLogicalDevice<Zub::DS406::CEncoderDevice>(CDriverNodeLookup::SHARE_NODE);
    auto driver = std::make_unique<CEncoderCANopenDS406>(encoder, name);
    // The unique_ptr still owns the driver here, so it is deleted if addDevice() throws; it is
    // released only once the bus has taken it.
    lookup.bus()->addDevice(driver.get());
    return driver.release();
}

} // namespace Orx
