/*
 * Equips a CANopen slave node with the Orlix environment, file-backed parameter storage, a
 * firmware upload entry and up to two serial RIX servers. The constructor registers the upload
 * entry; initOrlixEnvironment then reads the XML configuration, starts the environment and uses
 * its data path for the rest. initRIXServer only records device names, baud rate and frame timeout
 * and publishes the last two in the node's dictionary. startRixServer must follow it, as it starts
 * the servers whose device name is set. handleException turns a caught exception into a log line
 * and a node error.
 */
#include "orlix/driver/canopen/Slave/OrlixCANopenSlaveHelper.h"

#include "orlix/common/ConfigurationXml.h"
#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/canopen/Slave/ObjDicFileSerializer.h"
#include "parlo/objdic/BinaryObjDicSerializer.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/slave/CANopenSlaveRixAccessor.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/ApplicationPath.h"
#include "zub/Diag.h"
#include "zub/EnvironmentVars.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>
#include <utility>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

constexpr unsigned short OBJ_FIRMWARE_UPDATE = 0x2FFF;
constexpr unsigned short OBJ_SERIAL_BAUD_RATE = 0x2002;
constexpr unsigned short OBJ_FRAME_TIMEOUT = 0x2003;
constexpr std::uint16_t ERROR_SERIAL_SERVER = 0x61FC;

const std::string& defaultConfigurationFolder()
{
    // Worked out at the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const std::string folder = Zub::getApplicationDirPath() + "/data/win";
    return folder;
}

std::string currentFolder()
{
    char buffer[4096];
    // An empty text stands for a folder that getcwd could not deliver, for instance because its
    // path exceeds the buffer.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// In double quotes, a double quote or an ampersand marked by an ampersand.
std::string quoted(const std::string& text)
{
    // For example, a"b&c becomes "a&"b&&c", with the outer quotes included.
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '&')
            result += '&';
        result += c;
    }
    return result + "\"";
}

} // namespace

// The dictionary entries for baud rate and frame timeout use fields of this object as their
// storage, so it must stay at one address and live as long as those entries are used.
class COrlixCANopenSlaveHelperPrivate
{
public:
    COrlixCANopenSlaveHelperPrivate(Zub::CSlaveDevice* node, const std::string& folder)
        : logger(Zub::Diag::diagLogger()), node(node), configurationFolder(folder), accessor1(node), accessor2(node)
    {
    }

    // Write hook of the frame timeout entry: passes a new value to both servers at once and keeps
    // it for later starts.
    bool frameTimeoutWritten(Zub::CLocalObjDicEntry*, Zub::CObjDicWriteParam& param)
    {
        const auto* bytes = static_cast<const unsigned char*>(param.newData);
        // CANopen sends the low byte first, so F4 01 becomes 0x01F4, or 500 ms; putting the bytes
        // together by hand does not depend on the host's byte order.
        const auto value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        accessor1.rixServer()->setFrameTimeoutMsecs(value);
        accessor2.rixServer()->setFrameTimeoutMsecs(value);
        frameTimeout = value;
        return true;
    }

    int startServer(Zub::CCANopenSlaveRixAccessor& accessor, int number)
    {
        std::uint32_t baudRate = 0;
        std::uint16_t timeout = 0;
        {
            // A client can change both fields through the dictionary, so they are copied under its
            // lock. The block ends before the server starts, so this guard is not held meanwhile.
            Zub::CObjDicAccessGuard guard(*node->objectDictionary());
            baudRate = serialBaudRate;
            timeout = frameTimeout;
        }
        LOG4CPLUS_INFO(logger, "Starting RIX server " << number << " with serial device " << accessor.deviceName()
                                                      << " and baudrate " << baudRate);
        // Needed because initRIXServer stores the configured timeout only in the field and does
        // not pass it to a server.
        accessor.rixServer()->setFrameTimeoutMsecs(timeout);
        const int result = accessor.startRixServer(baudRate);
        node->reportErrorResult(result, ERROR_SERIAL_SERVER, Zub::ERR_REG_MANUFACTURER);
        return result;
    }

    log4cplus::Logger logger;
    Zub::CSlaveDevice* node;
    std::string configurationFolder;
    pt::ptree configuration;
    Zub::CCANopenSlaveRixAccessor accessor1;
    Zub::CCANopenSlaveRixAccessor accessor2;
    std::uint32_t serialBaudRate = 0;
    std::uint16_t frameTimeout = 0;
    CObjectDictionaryFileSink fileSink;
};

COrlixCANopenSlaveHelper::COrlixCANopenSlaveHelper(Zub::CSlaveDevice* node)
    : COrlixCANopenSlaveHelper(node, defaultConfigurationFolder())
{
}

COrlixCANopenSlaveHelper::COrlixCANopenSlaveHelper(Zub::CSlaveDevice* node, const std::string& configurationFolder)
    : d(new COrlixCANopenSlaveHelperPrivate(node, configurationFolder))
{
    // Mode 0 needs no data path, so this works before the environment is up. Until
    // initOrlixEnvironment gives the sink a name, uploads are refused.
    d->fileSink.registerObjDicEntries(node->objectDictionary(), OBJ_FIRMWARE_UPDATE, 0);
}

COrlixCANopenSlaveHelper::~COrlixCANopenSlaveHelper()
{
    // The servers' threads go before the fields they serve.
    d->accessor2.rixServer()->stopServerThread();
    d->accessor1.rixServer()->stopServerThread();
}

// The order matters: the environment must be initialized from the tree before dataPath() is used
// for the parameter files and the firmware file. A missing "Properties" or "Orlix" node throws out
// of this method.
int COrlixCANopenSlaveHelper::initOrlixEnvironment()
{
    LOG4CPLUS_INFO(d->logger, "Current path is : " << quoted(currentFolder()));
    LOG4CPLUS_INFO(d->logger, "DataPath: " << d->configurationFolder);
    Zub::Env::initEnvironmentVars();
    CEnvironment* environment = CEnvironment::getInstance();

    const std::string file = d->configurationFolder + "/device_properties.xml";
    LOG4CPLUS_INFO(d->logger, "DevicePropertiesPath: " << file);
    pt::ptree document;
    readConfigurationXml(file, document, pt::xml_parser::trim_whitespace);
    d->configuration = document.get_child("Properties");
    // A copy, so nothing done to it changes d->configuration, which the two init methods below
    // still read.
    pt::ptree orlix = d->configuration.get_child("Orlix");
    environment->initializeFromTree(orlix);
    LOG4CPLUS_INFO(d->logger, "UserdataPath: " << dataPath());
    d->logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("AppLogger"));

    d->node->setObjDicSerializer(new Zub::CBinaryObjDicSerializer(new CObjDicFileSerializer(dataPath())));
    initCANController();
    const int result = initRIXServer();
    // Too long a path is refused: the sink then keeps no name.
    d->fileSink.setFileName(dataPath() + "/fwupdate.tar.gz");
    return result;
}

int COrlixCANopenSlaveHelper::initCANController()
{
    // A configuration without this node is accepted and gives 0; a node without its Device
    // attribute throws. as_const picks the overload that returns a const reference.
    const boost::optional<const pt::ptree&> controller = std::as_const(d->configuration).get_child_optional("CANController");
    if (!controller) {
        LOG4CPLUS_INFO(d->logger, "No CAN controller properties");
        return 0;
    }
    const std::string device = controller->get<std::string>("<xmlattr>.Device");
    LOG4CPLUS_INFO(d->logger, "Setting up CAN device: " << device);
    return d->node->createAndSetupBusObject(device);
}

int COrlixCANopenSlaveHelper::initRIXServer()
{
    const boost::optional<const pt::ptree&> server = std::as_const(d->configuration).get_child_optional("RIXServer");
    if (!server) {
        LOG4CPLUS_INFO(d->logger, "No RIX server 1 properties");
        return 0;
    }
    Zub::CLocalObjDictionary* dictionary = d->node->objectDictionary();
    d->accessor1.setDeviceName(server->get<std::string>("<xmlattr>.Device"));
    const auto baudRate = static_cast<std::uint32_t>(server->get<int>("<xmlattr>.Baudrate"));
    // The server's present timeout is the default. An absent attribute keeps it, and so does one
    // that does not fit 16 bits, such as 70000.
    std::uint16_t timeout = d->accessor1.rixServer()->frameTimeoutMsecs();
    if (const boost::optional<unsigned short> configured = server->get_optional<unsigned short>("<xmlattr>.FrameTimeoutMs"))
        timeout = *configured;
    {
        // The configured values go in before the entries below are added, so a client does not
        // read the initial zeros.
        Zub::CObjDicAccessGuard guard(*dictionary);
        d->serialBaudRate = baudRate;
        d->frameTimeout = timeout;
    }
    // This entry has no write hook: a new baud rate waits in the field until startServer next
    // reads it.
    dictionary->addObjDicEntry(OBJ_SERIAL_BAUD_RATE, 0, &d->serialBaudRate, sizeof d->serialBaudRate,
                               Zub::CANOPEN_UNSIGNED32, Zub::ENDIAN_CANOPEN, Zub::OBJDIC_ACCESS_READ_WRITE,
                               Zub::OBJDIC_PDO_MAPPING_NONE);
    Zub::CLocalObjDicEntry* timeoutEntry = dictionary->addObjDicEntry(
        OBJ_FRAME_TIMEOUT, 0, &d->frameTimeout, sizeof d->frameTimeout, Zub::CANOPEN_UNSIGNED16,
        Zub::ENDIAN_CANOPEN, Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    timeoutEntry->setEntryWriteCallback(
        Zub::ObjDicEntryWriteCallback(d.get(), &COrlixCANopenSlaveHelperPrivate::frameTimeoutWritten));
    LOG4CPLUS_INFO(d->logger, "RIX device 1: " << d->accessor1.deviceName());
    // An absent attribute gives an empty name, which startRixServer takes as no second server.
    d->accessor2.setDeviceName(server->get<std::string>("<xmlattr>.Device2", ""));
    return 0;
}

// Gives 0 when neither device is named. When both are, the second server's result is returned, and
// the first one's has gone to the node through startServer.
int COrlixCANopenSlaveHelper::startRixServer()
{
    int result = 0;
    if (!d->accessor1.deviceName().empty())
        result = d->startServer(d->accessor1, 1);
    if (d->accessor2.deviceName().empty())
        return result;
    return d->startServer(d->accessor2, 2);
}

// Meant to be called from inside a catch block, where current_exception still yields the exception
// being handled.
void COrlixCANopenSlaveHelper::handleException(std::uint16_t errorCode, Zub::eErrRegBit bit)
{
    const std::exception_ptr current = std::current_exception();
    // Rethrowing nothing would end the program.
    if (!current) {
        LOG4CPLUS_ERROR(d->logger, "handleException called without an exception being handled");
        return;
    }
    std::string text;
    std::uint64_t manufacturerField = 0;
    try {
        // Rethrown into a local try so that the catch clauses can sort it by type; they are tried
        // in order, so the more specific one stands first.
        std::rethrow_exception(current);
    } catch (const CDeviceAccessException& e) {
        text = "Catched CDeviceAccessException: " + std::to_string(e.getErrorCode());
        // The field is unsigned, so the sign is dropped: code -5 is logged as -5 and reported as
        // 5. Other exceptions report 0.
        manufacturerField = static_cast<std::uint64_t>(std::abs(e.getErrorCode()));
    } catch (const std::exception& e) {
        text = std::string("Catched std::exception: ") + e.what();
    } catch (...) {
        text = "Catched unexpected exception";
    }
    LOG4CPLUS_ERROR(d->logger, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    d->node->reportErrorOccurred(errorCode, bit, manufacturerField);
}

Zub::CLocalObjDictionary* COrlixCANopenSlaveHelper::objectDictionary() const
{
    return d->node->objectDictionary();
}

const std::string& COrlixCANopenSlaveHelper::dataPath() const
{
    // Refers to the environment's own string, so the path is useful only once initOrlixEnvironment
    // has initialized the environment.
    return CEnvironment::getInstance()->dataPath();
}

const std::string& COrlixCANopenSlaveHelper::configurationFolder() const
{
    return d->configurationFolder;
}

CObjectDictionaryFileSink& COrlixCANopenSlaveHelper::fileSink()
{
    return d->fileSink;
}

Zub::CCANopenSlaveRixAccessor& COrlixCANopenSlaveHelper::rixAccessor(int number)
{
    // Any number other than 1 selects the second accessor; there is no range check.
    return number == 1 ? d->accessor1 : d->accessor2;
}

} // namespace Orx
