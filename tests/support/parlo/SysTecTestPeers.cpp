/*
 * Loads a test SDO server with a device type, the caller's configuration byte and two zeroed
 * arrays.
 */
#include "tests/support/parlo/SysTecTestPeers.h"

#include "tests/support/parlo/TestSdoServer.h"

namespace ParloTest {

void serveVivuR40(CTestSdoServer& server, unsigned char configuration)
{
    server.setU32(0x1000, 0, 0x00000191u);
    server.setObject(0x2000, 0, {configuration});
    for (unsigned short index : {0x6500, 0x6510}) {
        server.setObject(index, 0, {4});
        // Subs 1 to 4 agree with the 4 in sub 0, so a client that goes by the count finds each
        // one.
        for (unsigned char sub = 1; sub <= 4; ++sub)
            server.setU16(index, sub, 0);
    }
}

} // namespace ParloTest
