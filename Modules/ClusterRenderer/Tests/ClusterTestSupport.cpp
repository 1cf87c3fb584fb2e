/*
 * Gives each frame-state test fresh input and time managers and puts the script random state back
 * afterwards, and finds the port a transport host was really given.
 */
#include "Modules/ClusterRenderer/Tests/ClusterTestSupport.h"
#include "Modules/ClusterRenderer/Tests/FrameStateManagers.h"
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"

namespace clustertests
{
void FrameStateManagersTest::SetUp()
{
    FrameStateManagers managers = CreateFrameStateManagers();
    input = managers.input;
    time = managers.time;
    // Kept because tests overwrite this global state, which no fresh manager would restore.
    savedRandom = GetScriptingRandom();
}

void FrameStateManagersTest::TearDown()
{
    GetScriptingRandom() = savedRandom;
    FrameStateManagers managers{input, time};
    DestroyFrameStateManagers(managers);
}

int HostPort(TransportManager& transport, int32_t hostId)
{
    TransportHost* host = transport.ActiveHost(hostId);
    return host != nullptr ? GetSocketLocalPort(host->socket->GetDescriptor()) : -1;
}
}
