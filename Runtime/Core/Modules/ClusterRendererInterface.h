#pragma once
// The cluster renderer as every other area sees it, through GetClusterRendererInterface (null
// before the graphics engine is initialised and after engine clean-up; the cluster renderer
// module is the only writer). A process without a role on the command line still has the
// interface: it answers master true, disconnected true and node index -1.
// Threads: main thread only.
#include <cstdint>

class ClusterRendererInterface
{
public:
    // Builds the master or slave node from the command line; no role option builds none.
    virtual void InitializeFromCommandLine() = 0;
    // Exchanges the frame state with the other nodes; nothing without a node.
    virtual void SynchronizeFrame() = 0;
    virtual bool IsMasterOfCluster() const = 0;
    virtual bool IsDisconnected() const = 0;
    virtual void Shutdown() = 0;
    virtual int32_t GetNodeIndex() const = 0;
    virtual void SetNodeIndex(int32_t index) = 0;
    virtual ~ClusterRendererInterface() {}
};
