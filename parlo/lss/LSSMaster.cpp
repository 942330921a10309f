/*
 * Runs the LSS services (CiA 305) from the master's side. A service fills the one request frame
 * and sends it; confirmed services then wait in transfer, while processRxMsg feeds slave answers
 * into a bounded queue. The matching answer is kept in a member from which the service reads its
 * result. Request, answer and time-out are single shared members, so services have to run one
 * after another. A slave must be in the configuration state before it can be configured or
 * inquired.
 */
#include "parlo/lss/LSSMaster.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "zub/BoundedQueue.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"

#include <map>

namespace Zub {

class CLSSMasterPrivate
{
public:
    static constexpr unsigned int ANSWER_SLOTS = 16;

    CLSSMasterPrivate()
        : request(CLSSMsg::COBID_LSS_MASTER)
        , answer(CLSSMsg::COBID_LSS_SLAVE)
        , answers(ANSWER_SLOTS)
    {
        // Maps the library's rates to the CiA codes; a rate without an entry is refused by
        // configureBaudRate.
        bitRates = {{BAUDRATE_10K, CIA_BITRATE_10K},   {BAUDRATE_20K, CIA_BITRATE_20K},
                    {BAUDRATE_50K, CIA_BITRATE_50K},   {BAUDRATE_125K, CIA_BITRATE_125K},
                    {BAUDRATE_250K, CIA_BITRATE_250K}, {BAUDRATE_500K, CIA_BITRATE_500K},
                    {BAUDRATE_800K, CIA_BITRATE_800K}, {BAUDRATE_1000K, CIA_BITRATE_1000K},
                    {BAUDRATE_AUTO, CIA_BITRATE_AUTO}};
        // Keyed by answer.error(). The low bytes 11h and 13h equal the command specifiers awaited
        // by configureNodeId and configureBaudRate; codes not listed become the manufacturer
        // error.
        errors = {{0x0111, -ZUB_ERR_LSS_NODE_ID}, {0x0113, -ZUB_ERR_CAN_BAUDRATE}};
    }

    // A fresh request: all eight data bytes zero.
    CLSSMsg& newRequest()
    {
        request = CLSSMsg(CLSSMsg::COBID_LSS_MASTER);
        return request;
    }
    int write(CCANopenBus* bus)
    {
        return bus != nullptr ? bus->writeMsg(request) : -ZUB_ERR_CAN_NOT_CONNECTED;
    }
    // Hands the result back unchanged, so it can wrap a return statement; negative values are also
    // reported as diagnostics.
    int report(int result)
    {
        if (result < 0)
            PARLO_REPORT_ERROR("Return code ", result);
        return result;
    }
    int transfer(CCANopenBus* bus, unsigned char expectedCs);

    CLSSMsg request;
    CLSSMsg answer;
    CBoundedQueue<CLSSMsg> answers;
    std::map<int, eCiABitRate> bitRates;
    std::map<unsigned short, int> errors;
    unsigned short timeoutMs = CLSSMaster::TRANSFER_TIMEOUT_DEFAULT_MS;
};

// Sends the prepared request and waits for the answer with the expected command specifier. Returns
// 0 on success and a negative code when sending fails, time runs out or the slave reports an
// error.
int CLSSMasterPrivate::transfer(CCANopenBus* bus, unsigned char expectedCs)
{
    // Answers left from earlier requests (a second slave's identification
    // answer, say) must not complete this one.
    CLSSMsg stale;
    while (answers.take(stale, 0)) {
    }
    // The queue is emptied before this write and not after it, since the answer may arrive as soon
    // as the request is out.
    const int sent = write(bus);
    if (sent < 0)
        return report(sent);
    // One deadline spans the whole wait, so unrelated answers cannot prolong it: with 100 ms set
    // and a foreign frame after 30 ms, about 70 ms remain.
    const CPollingTimer deadline(timeoutMs);
    CLSSMsg received;
    for (;;) {
        const unsigned int left = static_cast<unsigned int>(deadline.msecsToExpiration());
        if (left == 0 || !answers.take(received, left)) {
            PARLO_TRACE_IF(StackDiag::TRACE_LSS, "LSS Transfer timed out");
            return report(-ZUB_ERR_LSS_TIMEOUT);
        }
        if (received.commandSpecifier() == expectedCs)
            break;
    }
    // Stored before the success test, since the error code is read from it as well. After a
    // time-out the member still holds an older answer, so callers read it on success alone.
    answer = received;
    if (answer.isSuccessfull())
        return 0;
    PARLO_TRACE_IF(StackDiag::TRACE_LSS, "LSS returned error - code: %x", answer.lssError());
    const auto it = errors.find(answer.error());
    return report(it != errors.end() ? it->second : -ZUB_ERR_LSS_MANUFACTURER);
}

CLSSMaster::CLSSMaster(CCANopenBus* bus)
    : CCANListener(CLSSMsg::COBID_LSS_SLAVE, LSS)
    , d(new CLSSMasterPrivate)
{
    CCANListener::setBus(bus);
}

CLSSMaster::~CLSSMaster() = default;

// Does not wait for room. When the 16 slots are full, the oldest answer is discarded until the new
// one fits, so the seventeenth frame pushes out the first.
void CLSSMaster::processRxMsg(const CCANMsg& msg)
{
    const CLSSMsg frame(msg);
    while (!d->answers.store(frame, 0)) {
        CLSSMsg oldest;
        d->answers.take(oldest, 0);
    }
}

// The global switch is not answered by slaves, so the result tells only whether the frame was
// sent.
int CLSSMaster::switchToStateConfigurationGlobal()
{
    d->newRequest().setSwitchStateGlobalConfiguration();
    return d->write(getBus());
}

int CLSSMaster::switchToStateWaitingGlobal()
{
    d->newRequest().setSwitchStateGlobalWaiting();
    return d->write(getBus());
}

// Sends the identity in four frames. A slave answers after the fourth, and only if all four parts
// match its own, so the first three are written without waiting.
int CLSSMaster::switchToStateConfiguration(const CIdentityObject& identity)
{
    const unsigned int parts[3] = {identity.vendorId(), identity.productCode(), identity.revisionNumber()};
    for (int i = 0; i < 3; ++i) {
        d->newRequest().setSwitchStateSelectiveToConfiguration(i, parts[i]);
        const int sent = d->write(getBus());
        if (sent < 0)
            return d->report(sent);
    }
    d->newRequest().setSwitchStateSelectiveToConfiguration(3, identity.serialNumber());
    const int result = d->transfer(getBus(), 0x44);
    // Silence here means that no slave recognised the identity, hence a code of its own instead of
    // the plain time-out.
    if (result == -ZUB_ERR_LSS_TIMEOUT)
        return -ZUB_ERR_LSS_CONFIG_STATE;
    return result;
}

int CLSSMaster::configureNodeId(signed char nodeId)
{
    // The cast keeps the bit pattern: -1 is sent as FFh, which CiA 305 uses for a node without a
    // configured id.
    d->newRequest().setConfigureNodeId(static_cast<unsigned char>(nodeId));
    return d->transfer(getBus(), 0x11);
}

int CLSSMaster::configureBaudRate(eBaudRate rate)
{
    const auto it = d->bitRates.find(rate);
    // Refused before a frame is built, so an unknown rate causes no bus traffic.
    if (it == d->bitRates.end())
        return d->report(-ZUB_ERR_EINVAL);
    d->newRequest().setConfigureBitRate(it->second);
    return d->transfer(getBus(), 0x13);
}

// Unconfirmed like the global switches; the slaves get the switch delay in the frame.
int CLSSMaster::activateBaudRate()
{
    d->newRequest().setActivateBitRate(SWITCH_DELAY_MS);
    return d->write(getBus());
}

int CLSSMaster::storeConfiguration()
{
    const unsigned short saved = d->timeoutMs;
    // Saving to non-volatile memory can take a slave longer than a normal answer. The time-out is
    // only ever raised: a longer one set by the caller stays in force.
    if (d->timeoutMs < STORE_TIMEOUT_DEFAULT_MS)
        d->timeoutMs = STORE_TIMEOUT_DEFAULT_MS;
    d->newRequest().setStoreConfiguration();
    const int result = d->transfer(getBus(), 0x17);
    // Put back before the result is looked at, so a failed store does not leave the longer
    // time-out behind.
    d->timeoutMs = saved;
    return result;
}

int CLSSMaster::inquireLSSAddressPart(CIdentityObject::Index index, unsigned int& value)
{
    d->newRequest().setInquireLSSAddress(index);
    // The four address parts have consecutive command specifiers: index 0 waits for 5Ah, index 3
    // for 5Dh. On failure value is left untouched.
    const int result = d->transfer(getBus(), static_cast<unsigned char>(0x5A + index));
    if (result == 0)
        value = d->answer.inquiredLSSAddress();
    return result;
}

int CLSSMaster::inquireLSSAddress(CIdentityObject& identity)
{
    return identity.readFromLSSDevice(*this);
}

int CLSSMaster::inquireNodeId(unsigned char& nodeId)
{
    d->newRequest().setInquireNodeId();
    const int result = d->transfer(getBus(), 0x5E);
    if (result < 0)
        return d->report(result);
    // Reached on success alone, so nodeId keeps its old value after an error.
    nodeId = d->answer.inquiredNodeId();
    return 0;
}

// Asks whether a slave lies within the given address range. Six frames describe it, and slaves
// answer only after the last, the upper serial number; found stays unchanged if an error is
// returned.
int CLSSMaster::identify(const CLSSAddressRange& range, bool& found)
{
    const struct {
        void (CLSSMsg::*set)(unsigned int);
        unsigned int value;
    } steps[5] = {{&CLSSMsg::setIdentifyVendorId, range.vendorId()},
                  {&CLSSMsg::setIdentifyProductCode, range.productCode()},
                  {&CLSSMsg::setIdentifyRevisionLower, range.revisionMin()},
                  {&CLSSMsg::setIdentifyRevisionUpper, range.revisionMax()},
                  {&CLSSMsg::setIdentifySerialLower, range.serialMin()}};
    // The table pairs each setter with its value, so the frames go out in this fixed order, each
    // built from an empty request.
    for (const auto& step : steps) {
        (d->newRequest().*step.set)(step.value);
        const int sent = d->write(getBus());
        if (sent < 0)
            return d->report(sent);
    }
    d->newRequest().setIdentifySerialUpper(range.serialMax());
    const int result = d->transfer(getBus(), 0x4F);
    // No answer is a valid outcome of the search: nobody is in the range, which is reported as
    // found = false with result 0.
    if (result == -ZUB_ERR_LSS_TIMEOUT) {
        found = false;
        return 0;
    }
    if (result == 0)
        found = d->answer.isLSSAddressIdentified();
    return result;
}

int CLSSMaster::identifyNonConfigured(bool& found)
{
    d->newRequest().setIdentifyNonConfigured();
    const int result = d->transfer(getBus(), 0x50);
    // As in identify, silence means that no unconfigured slave is present and is not an error.
    if (result == -ZUB_ERR_LSS_TIMEOUT) {
        found = false;
        return 0;
    }
    if (result == 0)
        found = d->answer.isNonConfiguredIdentfied();
    return result;
}

// Changes the rate of the master's own bus connection; slaves are switched by configureBaudRate
// and activateBaudRate.
int CLSSMaster::selectBaudRate(eBaudRate rate)
{
    CCANopenBus* bus = getBus();
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    // A connected bus stays the same connection at the new rate, also
    // through a retry after the adapter refused a rate: its nodes switch
    // with it and keep their configuration.
    const int closed = bus->closeForBitRateChange();
    // If the bus cannot be closed, the reconnect is not tried and the error goes to the caller.
    if (closed < 0)
        return d->report(closed);
    return bus->reconnectToNetwork(rate);
}

unsigned short CLSSMaster::transferTimeout() const { return d->timeoutMs; }
// Read when transfer sets its deadline, so a new value applies from the next confirmed service on;
// storeConfiguration may use a longer one.
void CLSSMaster::setTransferTimeout(unsigned short ms) { d->timeoutMs = ms; }
void CLSSMaster::setDefaultTransferTimeout() { d->timeoutMs = TRANSFER_TIMEOUT_DEFAULT_MS; }

} // namespace Zub
