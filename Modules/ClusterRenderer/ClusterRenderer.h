#pragma once
// The cluster renderer module's service: the node this process became from its command line
// (none without a role option), and the operations the engine and the scripts ask of it.
// Role options, each written with a leading "-" and followed by its values:
//   server <slave count> <local address> [<unused> [<ack time-out ms> [<packet size> [<fragment size>]]]]
//   client <node index> <master address> <local address> [<receive time-out ms> [<packet size> [<fragment size>]]]
// "server" wins when both are given. Time-outs default to 1000 ms, packet and fragment sizes to
// 3500 and 3000 bytes. A role option without its required values, or a slave count below 1,
// logs an error and makes no node.
// Main thread only.
#include <cstdint>
#include "Runtime/Core/Modules/ClusterRendererInterface.h"

class ClusterNode;

// What the cluster needs of the player, which sits above the modules: its wiring fills it.
struct ClusterRendererHooks
{
    // The player's run-in-background setting.
    void (*setRunInBackground)(bool runInBackground) = nullptr;
};
ClusterRendererHooks& GetClusterRendererHooks();

class ClusterRenderer final : public ClusterRendererInterface
{
public:
    ClusterRenderer() = default;
    ~ClusterRenderer() override;

    void InitializeFromCommandLine() override;
    void SynchronizeFrame() override;
    bool IsMasterOfCluster() const override;
    bool IsDisconnected() const override;
    void Shutdown() override;
    int32_t GetNodeIndex() const override;
    void SetNodeIndex(int32_t index) override;

    ClusterNode* GetNode() const { return m_Node; }

private:
    ClusterNode* m_Node = nullptr;
};
