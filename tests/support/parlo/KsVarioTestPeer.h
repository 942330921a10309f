// The objects of a KS Vario controller served by a test SDO server (local
// PDOs cannot serve channel-multiplexed ones): RxPDO 0 with set point and
// control word and TxPDO 0 with process value and status, each mapping led by
// the channel field 2FFE0010h, and every channel object the controller uses.
// The test sends the controller's multiplexed frames itself.
#pragma once

#include "parlo/common/CANMsg.h"

#include <vector>

namespace ParloTest {

class CTestSdoServer;

// Channel values start at 0; the PDO objects describe multiplexed PDOs
// 200h + id and 180h + id.
void serveKsVario(CTestSdoServer& server, unsigned char channels);
// Replaces a mapping object's entries (sub 0 = their count).
void serveMapping(CTestSdoServer& server, unsigned short mappingIndex, const std::vector<unsigned int>& entries);
// A multiplexed frame of the controller on 180h + id.
Zub::CCANMsg ksVarioFrame(unsigned int canId, const std::vector<unsigned char>& bytes);

} // namespace ParloTest
