/*
 * Adds the drive's own objects and emergency texts to the generic drive device. The array methods
 * share one pattern: check the index, check the pointer when reading, turn the index into a
 * sub-index and transfer four bytes, handing back the transfer's result unchanged. The encoder
 * resets are writes of 1 to two sub-indices of the same object. Emergency texts come from a local
 * table first and from the general CiA 402 table after that.
 */
#include "parlo/driver/ds402/ElmoDrive.h"

#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Elmo {

namespace {
constexpr unsigned short OBJ_USER_INTEGER_ARRAY = 0x2F00;
constexpr unsigned short OBJ_USER_FLOAT_ARRAY = 0x2F01;
constexpr unsigned short OBJ_ENDAT_RESET = 0x20FC;
constexpr unsigned char SUB_ENDAT_POSITION = 1;
constexpr unsigned char SUB_ENDAT_ERROR = 2;

// One row of the emergency table. Rows are searched from the top, so they need no sorting, but of
// two rows with the same code only the first would be found.
struct CEmcyText
{
    // The full 16-bit emergency code as a positive number, compared for equality; there are no
    // ranges or masks.
    int code;
    const char* text;
};

// Quoted as the drive's documentation gives them, blanks included.
const CEmcyText g_texts[] = {
    {0x5280, "A difference is too large in ECAM table"},
    {0x5281, "Timing error"},
    {0x5441, "Motor disabled by switch FLS, RLS, STOP"},
    {0x5442, "Motor disabled by additional abort motion. Function can be used to shut off the motion, produces a different fault code. (See MF command) "},
    {0x6180, "Fatal CPU error: stack overflow"},
    {0x6181, "CPU exception - fatal exception. Either an attempt to divide in zero or another fatal firmware error has occurred. Use the CDcommand to get the CPU dump and report to your service center."},
    {0x6200, "User program aborted by an error"},
    {0x6300, "Object mapped to an RPDO returned an error during interpretation or a referenced motion failed."},
    {0x6320, "Cannot start because of inconsistentdatabase. The type of database inconsistency is reflected in the status SR report, and in the CD CPU dump report."},
    {0x7121, "Motor stuck - the motor is powered but is not  moving according to the definition of CL[2] and CL[3]"},
    {0x7300, "Feedback error: Resolver feedback is not ready - Resolver angle was not located yet. Analog encoder or Resolver feedback is either lost or with too low amplitude. Battery Alarm: Absolute Position may be incorrect due to battery power loss."},
    {0x7306, "Commutation failed"},
    {0x7380, "Feedback loss: no match between encoder and Hall location. Available in encoder + Hall feedback systems."},
    {0x7381, "Two digital Hall sensors were changed at the same time. Error occurs because digital Hall sensors must be changed one at a time."},
    {0x7382, "Commutation process fail during motor on for the reasons: For locking the phase Planar motor when on alignment process Fault reaction can be selected via 0x605E (OF[6])"},
    {0x8200, "Protocol error (unrecognized NMT request)"},
    {0x8210, "Attempt to access a non-configured RPDO"},
    {0x8311, "The peak current has been exceeded. Possible reasons are drive malfunction or bad tuning of the current controller."},
    {0x8380, "Failed to find the electrical zero of the motor in an attempt to start it with an incremental encoder and no digital Hall sensors. The reason may be that the applied motor current was insufficient to move the motor from its position. "},
    {0x8381, "Cannot tune current offsets"},
    {0x8480, "Speed tracking error DV[2] - VX (for UM=2 or UM=4, 5) exceeded speed error limit ER[2]. This may occur due to: Bad tuning of the speed controller Too tight a speed error tolerance Inability of motor to accelerate to the required speed due to too low a line voltage or not a powerful enough motor"},
    {0x8481, "Speed limit exceeded"},
    {0x8611, "Position tracking or following error. This may occur due to: Bad tuning of the position or speed controllerToo tight a position error tolerance Abnormal motor load, or reaching a mechanical limit "},
    {0x8680, "Position limit exceeded"},
    {0xFF00, "PVT table error"},
    {0xFF01, "Emergency requested by user program emit function"},
    {0xFF02, "Interpolation mode error"},
    {0xFF10, "Cannot start motor"},
    {0xFF20, "Safety switch is sensed - drive in safety state"},
    {0xFF30, "Modulo overflow limit"},
    {0xFF34, "Numeric overflow limit"},
    {0xFF40, "Gantry slave disabled"},
};

bool isUserArrayIndex(int index)
{
    // The lower bound matters because callers pass a signed int: -1 would otherwise become
    // sub-index 0, which in a CANopen array holds the number of entries and not an element.
    return index >= 0 && index <= CElmoDrive::USER_ARRAY_MAX_INDEX;
}

unsigned char userArraySubIndex(int index)
{
    // Index 0 gives sub-index 1 and index 23 gives 24. Only valid after isUserArrayIndex: the cast
    // would turn index 255 into 256 and then into 0.
    return static_cast<unsigned char>(index + 1);
}
} // namespace

// Defined here and not in the class, so other source files cannot use the value as a compile-time
// constant. Raising it widens all four array methods at once.
const int CElmoDrive::USER_ARRAY_MAX_INDEX = 23;

CElmoDrive::CElmoDrive(CRemoteDevice* node)
    : DS402::CDriveDevice(node)
{
}

CElmoDrive::~CElmoDrive() = default;

const char* CElmoDrive::getEmcyErrMsg(int code) const
{
    // 0x8611 is found here and gets the drive's long explanation, while 0x2310 has no row and
    // falls through to the general text. The returned pointer refers to a literal and stays valid
    // after the call.
    for (const CEmcyText& entry : g_texts)
        if (entry.code == code)
            return entry.text;
    return DS402::EmcyErrCode::toString(code);
}

int CElmoDrive::readUserIntegerArray(int index, int* value)
{
    if (!isUserArrayIndex(index))
        return -ZUB_ERR_PARAM_RANGE;
    // Checked after the index, so a call with both a bad index and a null pointer reports the
    // range error.
    if (value == nullptr)
        return -ZUB_ERR_EINVAL;
    // The transfer goes straight into the caller's variable, so the length 4 has to match the size
    // of an int.
    return readObjDicEntry(value, 4, OBJ_USER_INTEGER_ARRAY, userArraySubIndex(index), ENDIAN_CANOPEN);
}

int CElmoDrive::writeUserIntergerArray(int index, int value)
{
    if (!isUserArrayIndex(index))
        return -ZUB_ERR_PARAM_RANGE;
    // The parameter is a local copy, so its address is valid for the length of this call only.
    return writeObjDicEntry(&value, 4, OBJ_USER_INTEGER_ARRAY, userArraySubIndex(index), ENDIAN_CANOPEN);
}

int CElmoDrive::readUserFloatArray(int index, float* value)
{
    if (!isUserArrayIndex(index))
        return -ZUB_ERR_PARAM_RANGE;
    if (value == nullptr)
        return -ZUB_ERR_EINVAL;
    // The same four-byte transfer as for integers, but into a float: no conversion to or from an
    // integer takes place here, so the two arrays cannot stand in for each other.
    return readObjDicEntry(value, 4, OBJ_USER_FLOAT_ARRAY, userArraySubIndex(index), ENDIAN_CANOPEN);
}

int CElmoDrive::writeUserFloatArray(int index, float value)
{
    if (!isUserArrayIndex(index))
        return -ZUB_ERR_PARAM_RANGE;
    return writeObjDicEntry(&value, 4, OBJ_USER_FLOAT_ARRAY, userArraySubIndex(index), ENDIAN_CANOPEN);
}

int CElmoDrive::resetEnDatAbsoluteEncoderPosition()
{
    // The object is written as 16 bits, so the variable is an unsigned short to match the length 2
    // below.
    const unsigned short reset = 1;
    return writeObjDicEntry(&reset, 2, OBJ_ENDAT_RESET, SUB_ENDAT_POSITION, ENDIAN_CANOPEN);
}

int CElmoDrive::resetEnDatAbsoluteEncoderError()
{
    const unsigned short reset = 1;
    // Differs from the position reset only in the sub-index; each of the two resets has to be
    // requested separately.
    return writeObjDicEntry(&reset, 2, OBJ_ENDAT_RESET, SUB_ENDAT_ERROR, ENDIAN_CANOPEN);
}

} // namespace Elmo
} // namespace Zub
