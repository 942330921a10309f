// Objects of SYS TEC modules served by a test SDO server, for modules whose
// objects a local node cannot hold (the VivuR40's configuration object 2000h
// is a local node's own node id).
#pragma once

namespace ParloTest {

class CTestSdoServer;

// Device type 0191h, 2000h sub 0 = configuration, PWM values 6500h and
// periods 6510h, sub 0 = 4 and sub 1-4 (16 bits, 0).
void serveVivuR40(CTestSdoServer& server, unsigned char configuration);

} // namespace ParloTest
