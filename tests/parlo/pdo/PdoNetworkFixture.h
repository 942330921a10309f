// A master bus with node 5 as test peer, a remote node for it on the master
// and a PDO host over that node.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/device/RemoteNode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/pdo/PdoTestHost.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ParloTest {

class PdoNetworkTest : public ::testing::Test
{
protected:
    PdoNetworkTest() : net({5}), node(5), host(&node, 0), writer(&node) {}

    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        // No case here waits for a silent peer: a generous time-out keeps
        // a loaded machine from ending a transfer the peer still answers.
        node.setSdoTransferTimeout(5000);
        net.master().addListener(node);
    }
    void TearDown() override
    {
        if (net.master().listener(node.getCanId()) == &node)
            net.master().removeListener(node);
        net.close();
    }

    CTestSdoServer& peer() { return net.peer(0); }
    // Frames the peer received on one identifier.
    std::vector<std::string> framesOn(unsigned int id)
    {
        std::vector<std::string> out;
        for (const Zub::CCANMsg& msg : peer().frames())
            if (msg.getID() == id)
                out.push_back(frameText(msg));
        return out;
    }

    CPeerNetwork net;
    Zub::CRemoteNode node;
    CTestPdoHost host;
    CTestCfgWriter writer;
    CDiagCapture log;
};

} // namespace ParloTest
