#pragma once
// The network transport's module service: the global transport while it runs, published when the
// scripts' Init starts it and withdrawn by Shutdown. A private instance (a cluster node's) is
// never published.
class TransportManager;

class NetworkTransportInterface
{
public:
    virtual ~NetworkTransportInterface() = default;
    virtual TransportManager& Manager() = 0;
};
