#include "Modules/ClusterRenderer/Tests/ClusterTestSupport.h"
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace clustertests
{
void FrameStateManagersTest::SetUp()
{
    playertests::EnsurePlayerObjectModel();
    input = NewObject<InputManager>();
    input->Reset();
    SetManagerInContext(kInputManagerSlot, input);
    time = NewObject<TimeManager>();
    time->Reset();
    time->ResetTime();
    SetManagerInContext(kTimeManagerSlot, time);
    savedRandom = GetScriptingRandom();
}

void FrameStateManagersTest::TearDown()
{
    GetScriptingRandom() = savedRandom;
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    SetManagerInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(input);
}

int HostPort(TransportManager& transport, int32_t hostId)
{
    TransportHost* host = transport.ActiveHost(hostId);
    return host != nullptr ? GetSocketLocalPort(host->socket->GetDescriptor()) : -1;
}
}
