#pragma once
// What the script cache asks of the legacy networking module, which may be absent: the names of
// the remote-call methods that script classes declare. The module stores its implementation with
// SetNetworkingInterface from its wiring row's install to its removal; while none is stored the
// cache does not look for such methods. Main thread.
class NetworkingInterface
{
public:
    virtual ~NetworkingInterface() = default;
    virtual void RegisterRPCName(const char* methodName) = 0;
};
