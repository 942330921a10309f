// Local CiA 401 nodes for the master's I/O profile tests: generic I/O slaves
// built from a list of object groups, which may announce functionalities
// they lack (to test the probes) and map inputs into their transmit PDOs.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/profiles/ds401/GenericIoSlave.h"

#include <cstdint>
#include <vector>

namespace ParloTest {

// One object group: the functionality, its channel count and data type
// (UNSIGNED8/16/32 for digital, INTEGER8/16/32 or REAL32 for analog groups).
struct CDS401Group
{
    Zub::eDS401FunctionalityId kind;
    unsigned char count;
    Zub::eStdDataType type;
};

class CDS401TestSlave : public Zub::DS401::CGenericIoSlave
{
public:
    // Digital outputs of 8 bits keep the default write handler.
    CDS401TestSlave(unsigned char nodeId, const std::vector<CDS401Group>& groups);

    // Sets bit 16 + id of the device type without creating objects.
    void announce(Zub::eDS401FunctionalityId id);
    // Clears bit 16 + id: the objects stay, the device type keeps quiet.
    void hide(Zub::eDS401FunctionalityId id);
    // Maps the objects into transmit PDO number (0-3) and makes it valid.
    int mapIntoTxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& objects);
    std::uint32_t deviceType();
};

// The groups of the probe cases.
std::vector<CDS401Group> threeByteInputs();  // 6000h sub 1-3
std::vector<CDS401Group> twoWordInputs();    // 6100h sub 1-2 only
std::vector<CDS401Group> oneDwordInput();    // 6120h sub 1 only
std::vector<CDS401Group> fourAnalogInputs(); // 6401h sub 1-4, no 6400h
std::vector<CDS401Group> byteOutputs(unsigned char count); // 6200h
std::vector<CDS401Group> manyByteInputs();   // 6000h sub 1-32: 256 lines

} // namespace ParloTest
