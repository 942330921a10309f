/*
 * Builds the object dictionary entries of a local CiA 401 node. Each create method picks the index
 * and value array that fit the data type; createGroup then sizes the array, marks the group in the
 * device type and adds sub-index 0 with the channel count, followed by one entry per channel
 * pointing into the array. Outputs are writable, mappable to RPDOs and may carry a write callback;
 * inputs are read-only and mappable to TPDOs. The array must have its final size before the first
 * entry is added, because a resize can move the storage the entries point to.
 */
#include "parlo/profiles/ds401/GenericIoSlave.h"

#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/profiles/ds401/GenericIoSlave_p.h"
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"

#include <cstring>
#include <functional>

namespace Zub {
namespace DS401 {

// One object of a group: its index and value array.
struct CIoObject
{
    // Index 0 means that the group has no object for the type. Both functions are empty then, and
    // calling one would throw.
    unsigned short index = 0;
    std::function<void(unsigned char)> resize;
    std::function<void*(unsigned char)> element;
};

namespace {

constexpr std::uint32_t DEVICE_PROFILE_401 = 0x0191u;

// Hides the element type from createGroup. The lambdas hold a reference to the array, so the
// result must not outlive the private part that owns it.
template <class T>
CIoObject ioObject(unsigned short index, std::vector<T>& values)
{
    return CIoObject{index, [&values](unsigned char count) { values.resize(count); },
                     [&values](unsigned char i) { return static_cast<void*>(&values[i]); }};
}

} // namespace

CGenericIoSlave::CGenericIoSlave(unsigned char nodeId)
    : CGenericIoSlave(std::make_unique<CGenericIoSlavePrivate>(), nodeId)
{
}

CGenericIoSlave::CGenericIoSlave(std::unique_ptr<CGenericIoSlavePrivate> priv, unsigned char nodeId)
    : CSlaveDevice(std::move(priv), nodeId)
{
    CGenericIoSlavePrivate* d = d_func();
    // The low half of the device type is the profile number, 0191h being 401; the high half with
    // the functionality bits is kept. 00020000h becomes 00020191h.
    d->deviceType = (d->deviceType & 0xFFFF0000u) | DEVICE_PROFILE_401;
}

CGenericIoSlave::~CGenericIoSlave() = default;

CGenericIoSlavePrivate* CGenericIoSlave::d_func()
{
    // The cast holds because both constructors hand the base a CGenericIoSlavePrivate or a class
    // derived from it.
    return static_cast<CGenericIoSlavePrivate*>(CSlaveDevice::d_func());
}

const CGenericIoSlavePrivate* CGenericIoSlave::d_func() const
{
    return static_cast<const CGenericIoSlavePrivate*>(CSlaveDevice::d_func());
}

namespace {

// The group's object for type, or none (index 0) when the group lacks it.
CIoObject digitalObject(std::vector<std::uint8_t>& v8, std::vector<std::uint16_t>& v16,
                        std::vector<std::uint32_t>& v32, unsigned short base8, unsigned short base16,
                        unsigned short base32, eStdDataType type)
{
    switch (type) {
    case CANOPEN_UNSIGNED8: return ioObject(base8, v8);
    case CANOPEN_UNSIGNED16: return ioObject(base16, v16);
    case CANOPEN_UNSIGNED32: return ioObject(base32, v32);
    default: return CIoObject();
    }
}

CIoObject analogObject(std::vector<std::int8_t>& v8, std::vector<std::int16_t>& v16, std::vector<std::int32_t>& v32,
                       std::vector<float>& vFloat, unsigned short base, eStdDataType type)
{
    // The four widths have consecutive indices: with base 6410h, INTEGER16 gives 6411h and REAL32
    // gives 6413h.
    switch (type) {
    case CANOPEN_INTEGER8: return ioObject(base, v8);
    case CANOPEN_INTEGER16: return ioObject(static_cast<unsigned short>(base + 1), v16);
    case CANOPEN_INTEGER32: return ioObject(static_cast<unsigned short>(base + 2), v32);
    case CANOPEN_REAL32: return ioObject(static_cast<unsigned short>(base + 3), vFloat);
    default: return CIoObject();
    }
}

} // namespace

int CGenericIoSlave::createDigitalInputs(unsigned char count, eStdDataType type)
{
    CGenericIoSlavePrivate* d = d_func();
    const CIoObject object
        = digitalObject(d->digitalInputs8, d->digitalInputs16, d->digitalInputs32, 0x6000, 0x6100, 0x6120, type);
    return createGroup(object, count, type, DS401_DIGITAL_INPUTS, ObjDicEntryWriteCallback());
}

int CGenericIoSlave::createDigitalOutputs(unsigned char count, eStdDataType type,
                                          const ObjDicEntryWriteCallback& writeHook)
{
    CGenericIoSlavePrivate* d = d_func();
    const CIoObject object = digitalObject(d->digitalOutputs8, d->digitalOutputs16, d->digitalOutputs32, 0x6200,
                                           0x6300, 0x6320, type);
    ObjDicEntryWriteCallback hook = writeHook;
    // The default handler reads exactly one byte, so it goes only with the 8-bit object. A 16- or
    // 32-bit group created without a hook gets no callback. Being virtual, the handler resolves to
    // a derived device's override.
    if (hook.isEmpty() && object.index == 0x6200)
        hook = ObjDicEntryWriteCallback(this, &CGenericIoSlave::on_H6200_DigOut8Write);
    return createGroup(object, count, type, DS401_DIGITAL_OUTPUTS, hook);
}

int CGenericIoSlave::createAnalogInputs(unsigned char count, eStdDataType type)
{
    CGenericIoSlavePrivate* d = d_func();
    const CIoObject object = analogObject(d->analogInputs8, d->analogInputs16, d->analogInputs32,
                                          d->analogInputsFloat, 0x6400, type);
    return createGroup(object, count, type, DS401_ANALOG_INPUTS, ObjDicEntryWriteCallback());
}

int CGenericIoSlave::createAnalogOutputs(unsigned char count, eStdDataType type,
                                         const ObjDicEntryWriteCallback& writeHook)
{
    CGenericIoSlavePrivate* d = d_func();
    const CIoObject object = analogObject(d->analogOutputs8, d->analogOutputs16, d->analogOutputs32,
                                          d->analogOutputsFloat, 0x6410, type);
    ObjDicEntryWriteCallback hook = writeHook;
    // As with the digital outputs, the default fits one width only: it copies two bytes, so 8-bit,
    // 32-bit and float groups stay without a callback unless the caller passes one.
    if (hook.isEmpty() && object.index == 0x6411)
        hook = ObjDicEntryWriteCallback(this, &CGenericIoSlave::on_H6411_AnalogOut16Write);
    return createGroup(object, count, type, DS401_ANALOG_OUTPUTS, hook);
}

int CGenericIoSlave::createGroup(const CIoObject& object, unsigned char count, eStdDataType type,
                                 eDS401FunctionalityId id, const ObjDicEntryWriteCallback& hook)
{
    // All checks come before the first change, so a refused call leaves array, device type and
    // dictionary as they were. A count of 254 is accepted, 255 is not; 0 is accepted and gives a
    // group with sub-index 0 alone.
    if (count > MAX_CHANNEL_SUB_INDEX)
        return -ZUB_ERR_PARAM_RANGE;
    if (object.index == 0)
        return -ZUB_ERR_EINVAL;
    // The entries point into the array: a second create would resize it under them.
    if (findObjDicEntry(CObjDicIndex(object.index, 0)) != nullptr)
        return -ZUB_ERR_EINVAL;
    object.resize(count);
    setIoFunctionalityFlag(id);
    addConstObjDicEntry(object.index, 0, count, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    const bool output = id == DS401_DIGITAL_OUTPUTS || id == DS401_ANALOG_OUTPUTS;
    const auto size = static_cast<std::uint32_t>(sizeOfCANopenType(type));
    for (unsigned int sub = 1; sub <= count; ++sub) {
        // Sub-indices start at 1 and array elements at 0: a group of three maps sub-indices 1, 2
        // and 3 to elements 0, 1 and 2.
        CLocalObjDicEntry* entry = addObjDicEntry(
            object.index, static_cast<unsigned char>(sub), object.element(static_cast<unsigned char>(sub - 1)), size,
            type, ENDIAN_CANOPEN, output ? OBJDIC_ACCESS_READ_WRITE : OBJDIC_ACCESS_READ_ONLY,
            output ? OBJDIC_PDO_MAPPING_RPDO : OBJDIC_PDO_MAPPING_TPDO);
        if (!hook.isEmpty())
            entry->setEntryWriteCallback(hook);
    }
    return 0;
}

void CGenericIoSlave::setIoFunctionalityFlag(eDS401FunctionalityId id)
{
    CObjDicAccessGuard guard(objectDictionary());
    // OR keeps the bits of groups created before, and a second width of the same kind changes
    // nothing. Analog outputs, id 3, set 00080000h. The guard covers the whole read-modify-write.
    d_func()->deviceType |= 1u << (16 + id);
}

bool CGenericIoSlave::on_H6411_AnalogOut16Write(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    std::int16_t value;
    // Copied rather than read through a cast pointer, since newData need not be aligned for a
    // 16-bit access.
    std::memcpy(&value, param.newData, sizeof value);
    // Channels are printed from 0, so a write to sub-index 1 is reported as channel 0.
    Diag::stdErrPrintf("onAnalogOutputWrite() not properly implemented - value %d stored for channel %d\n", value,
                       entry->subIndex() - 1);
    entry->writeData(param.newData);
    return true;
}

bool CGenericIoSlave::on_H6200_DigOut8Write(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    const std::uint8_t value = *static_cast<const std::uint8_t*>(param.newData);
    Diag::stdErrPrintf("onDigitalOutputWrite() not properly implemented - value %d stored for channel %d\n", value,
                       entry->subIndex() - 1);
    // The store happens here, in the handler, before the write is accepted with true.
    entry->writeData(param.newData);
    return true;
}

} // namespace DS401
} // namespace Zub
