/*
 * Turns an emergency error code into a fixed English text. A lookup runs a binary search over one
 * constant table, and a code without a row there is handed on to the CiA 301 lookup, whose answer
 * is returned unchanged. No state is kept between calls, so they need no particular order, and
 * reading the table needs no lock. The search depends on the ascending order of the rows, so a new
 * code has to be inserted at its numeric place, not appended.
 */
#include "parlo/profiles/ds402/EmcyErrCode.h"

#include "parlo/emcy/EmcyErrCode.h"

#include <algorithm>
#include <iterator>

namespace Zub {
namespace DS402 {
namespace EmcyErrCode {

namespace {

// One row of the table. It stays a plain aggregate so that the braces below can fill it directly.
// As these hold only integer constants and string literals, the table is initialized statically,
// before the constructor of any global object runs, and a lookup made from such a constructor
// already finds the texts.
struct CEmcyText
{
    // Held as int so that codes from 0x8000 up stay positive and sort behind the lower ones.
    // 0xF001 is 61441 here; passed through a signed 16-bit variable it would arrive as -4095 and
    // miss its row.
    int code;
    // Points to a string literal, so the row owns nothing and the pointer stays valid until the
    // program ends. The text does not identify the code: 0x2130 and 0x2250 both read "Short
    // circuit", so whoever must tell them apart has to keep the number as well.
    const char* text;
};

// Sorted by code. Several codes share a text.
const CEmcyText g_texts[] = {
    {0x2110, "Short circuit / earth leakage"},
    {0x2120, "Earth leakage"},
    {0x2121, "Earth leakage phase L1"},
    {0x2122, "Earth leakage phase L2"},
    {0x2123, "Earth leakage phase L3"},
    {0x2130, "Short circuit"},
    {0x2131, "Short circuit phase L1-L2"},
    {0x2132, "Short circuit phase L2-L3"},
    {0x2133, "Short circuit phase L3-L1"},
    {0x2211, "Internal current No.1"},
    {0x2212, "Internal current No.2"},
    {0x2213, "Over-current in ramp function"},
    {0x2214, "Over-current in the sequence"},
    {0x2220, "Continuous over current"},
    {0x2221, "Continuous over current No.1"},
    {0x2222, "Continuous over current No.2"},
    {0x2230, "Short circuit / earth leakage"},
    {0x2240, "Earth leakage"},
    {0x2250, "Short circuit"},
    {0x2310, "Continuous over current"},
    {0x2311, "Continuous over current No.1"},
    {0x2312, "Continuous over current No.2"},
    {0x2320, "Short circuit / earth leakage"},
    {0x2330, "Earth leakage"},
    {0x2331, "Earth leakage phase U"},
    {0x2332, "Earth leakage phase V"},
    {0x2333, "Earth leakage phase W"},
    {0x2340, "Short circuit - motor or its wiring may be defective, or drive is faulty"},
    {0x2341, "Short circuit phase U-V"},
    {0x2342, "Short circuit phase V-W"},
    {0x2343, "Short circuit phase W-U"},
    {0x2350, "Load level fault (I2t, thermal state)"},
    {0x2351, "Load level warning (I2t, thermal state)"},
    {0x3110, "Mains over-voltage"},
    {0x3111, "Mains over-voltage phase L1"},
    {0x3112, "Mains over-voltage phase L2"},
    {0x3113, "Mains over-voltage phase L3"},
    {0x3120, "Mains under-voltage - power supply is shut down or it has too high an output impedance"},
    {0x3121, "Mains under-voltage phase L1"},
    {0x3122, "Mains under-voltage phase L2"},
    {0x3123, "Mains under-voltage phase L3"},
    {0x3130, "Phase failure"},
    {0x3131, "Phase failure L1"},
    {0x3132, "Phase failure L2"},
    {0x3133, "Phase failure L3"},
    {0x3140, "Mains frequency"},
    {0x3141, "Mains frequency too great"},
    {0x3142, "Mains frequency too small"},
    {0x3210, "DC link over-voltage"},
    {0x3211, "DC link over-voltage no. 1"},
    {0x3212, "DC link over-voltage no. 2"},
    {0x3220, "DC link under-voltage"},
    {0x3221, "DC link under-voltage no. 1"},
    {0x3222, "DC link under-voltage no. 2"},
    {0x3230, "Load error"},
    {0x3310, "Output over-voltage - power-supply voltage is too high or servo drive could not absorb kinetic energy while braking a load. A shunt resistor may be required. "},
    {0x3311, "Output over-voltage phase U"},
    {0x3312, "Output over-voltage phase V"},
    {0x3313, "Output over-voltage phase W"},
    {0x3320, "Armature circuit"},
    {0x3321, "Armature circuit interrupted"},
    {0x3330, "Field circuit"},
    {0x3331, "Field circuit interrupted"},
    {0x4110, "Excess ambient temperature"},
    {0x4120, "Too low ambient temperature"},
    {0x4130, "Temperature supply air"},
    {0x4140, "Temperature air outlet"},
    {0x4210, "Excess temperature device"},
    {0x4220, "Too low temperature device"},
    {0x4300, "Temperature drive"},
    {0x4310, "Excess temperature drive (drive overheating). The environment is too hot or heat removal is not efficient. Could be due to large thermal resistance between drive and its mounting."},
    {0x4320, "Too low temperature drive"},
    {0x4400, "Temperature supply"},
    {0x4410, "Excess temperature supply"},
    {0x4420, "Too low temperature supply"},
    {0x5100, "Supply"},
    {0x5110, "Supply low voltage"},
    {0x5111, "Supply low voltage 15V"},
    {0x5112, "Supply low voltage 24V"},
    {0x5113, "Supply low voltage 5V"},
    {0x5120, "Supply intermediate circuit"},
    {0x5200, "Device hardware - control error"},
    {0x5210, "Device hardware - measurement circuit error"},
    {0x5220, "Computing circuit error"},
    {0x5300, "Operating unit error"},
    {0x5400, "Power section error"},
    {0x5410, "Output stages error"},
    {0x5420, "Chopper error"},
    {0x5430, "Input stages error"},
    {0x5440, "Contacts error"},
    {0x5441, "The enable signal is missing (due to the shutdown switch) and the motor driver has been switched off."},
    {0x5450, "Fuses error"},
    {0x5451, "Fuses I1 error"},
    {0x5452, "Fuses I2 error"},
    {0x5453, "Fuses I3 error"},
    {0x5500, "Hardware memory error"},
    {0x5510, "Hardware memory RAM error"},
    {0x5520, "Hardware memory ROM/EPROM error"},
    {0x5530, "Hardware memory EEPROM error"},
    {0x6010, "Software reset (watchdog)"},
    {0x6301, "Data record 1 error"},
    {0x6310, "Loss of parameters"},
    {0x6320, "Parameter error"},
    {0x7000, "Sync controller"},
    {0x7100, "Power error"},
    {0x7110, "Brake chopper"},
    {0x7111, "Brake chopper failure"},
    {0x7112, "Brake chopper over current"},
    {0x7113, "Brake chopper protective circuit error"},
    {0x7120, "Motor fault"},
    {0x7121, "Motor blocked"},
    {0x7122, "Motor error or commutation malfunction"},
    {0x7123, "Motor tilted"},
    {0x7200, "Additional modules - measurement circuit error"},
    {0x7300, "Sensor error"},
    {0x7301, "Tacho fault"},
    {0x7302, "Wrong tacho polarity"},
    {0x7303, "Resolver 1 fault"},
    {0x7304, "Resolver 2 fault"},
    {0x7305, "Incremental sensor 1 fault"},
    {0x7306, "Incremental sensor 2 fault"},
    {0x7307, "Incremental sensor 3 fault"},
    {0x7310, "Speed sensor error"},
    {0x7320, "Position sensor error"},
    {0x7400, "Computation circuit error"},
    {0x7500, "Communication error"},
    {0x7510, "Serial interface 1 error"},
    {0x7520, "Serial interface 2 error"},
    {0x7600, "Data storage (external) error"},
    {0x8300, "Torque control"},
    {0x8311, "Torque control - excess torque"},
    {0x8312, "Torque control - difficult startup"},
    {0x8313, "Torque control - standstill torque"},
    {0x8321, "Torque control - insufficient torque"},
    {0x8331, "Torque control - torque fault"},
    {0x8400, "Velocity speed controller error"},
    {0x8500, "Position controller error"},
    {0x8600, "Positioning controller error"},
    {0x8611, "Drive following error - difference between position demand value and position actual value higher than max. allowed following error. Possible causes: blocked or stiff drive, required force is higher than the maximum driving force"},
    {0x8612, "Reference limit"},
    {0x8800, "Winding controller"},
    {0x8900, "Process data monitoring"},
    {0x8A00, "Control"},
    {0xF001, "Deceleration error"},
    {0xF002, "Sub-synchronous run"},
    {0xF003, "Stroke operation"},
    {0xF004, "Control - control error"},
};

} // namespace

// Only exact codes match; a detailed code is not traced back to its group. 0x2134 has no row, so
// it is not shown as the "Short circuit" of 0x2130 but goes to the CiA 301 lookup. Codes below the
// first row, such as 0x1000 or a negative value, take the same way.
const char* toString(int code)
{
    // One past the last row, which is also what the search gives for a code above 0xF004.
    const auto* end = std::end(g_texts);
    // Gives the first row whose code is not less than the wanted one: for 0x2130 that row itself,
    // for 0x2115 the row of 0x2120. The lambda takes the row on the left and the number on the
    // right because lower_bound calls it that way round. A row out of order could make the search
    // miss it or its neighbours.
    const auto* found
        = std::lower_bound(std::begin(g_texts), end, code, [](const CEmcyText& e, int c) { return e.code < c; });
    // The test against end comes first because end must not be dereferenced. The comparison of the
    // codes is needed since the search also stops on a neighbour; without it 0x2115 would be
    // reported as "Earth leakage".
    if (found != end && found->code == code)
        return found->text;
    // The DS301 qualifier matters: a bare toString, or EmcyErrCode::toString, would name this same
    // function here and recurse without end.
    return DS301::EmcyErrCode::toString(code);
}

} // namespace EmcyErrCode
} // namespace DS402
} // namespace Zub
