/*
 * Answers the script class's cluster queries by forwarding them to the ClusterRendererInterface.
 * Each native fetches that pointer anew on every call and tests it for null, so no state is held
 * here and the order of calls does not matter. The natives are bound to their script names in one
 * static table, which is both registered and handed out.
 */
#include "Modules/ClusterRenderer/Bindings/ClusterNetworkBindings.h"
#include <cstdint>
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
bool ClusterNetwork_get_isMasterOfCluster()
{
    const ClusterRendererInterface* cluster = GetClusterRendererInterface();
    return cluster != nullptr && cluster->IsMasterOfCluster();
}

bool ClusterNetwork_get_isDisconnected()
{
    const ClusterRendererInterface* cluster = GetClusterRendererInterface();
    return cluster == nullptr || cluster->IsDisconnected();
}

int32_t ClusterNetwork_get_nodeIndex()
{
    const ClusterRendererInterface* cluster = GetClusterRendererInterface();
    return cluster != nullptr ? cluster->GetNodeIndex() : -1;
}

void ClusterNetwork_set_nodeIndex(int32_t index)
{
    // Without an interface the index is dropped, not kept for later.
    if (ClusterRendererInterface* cluster = GetClusterRendererInterface())
        cluster->SetNodeIndex(index);
}

#define CLUSTER_CALL(name, function) {"TovanEngine.ClusterNetwork::" name, reinterpret_cast<const void*>(function)}
// Only a pointer is passed on, without a count, so the null pair must stay last.
const InternalCallEntry kClusterNetworkCalls[] = {
    CLUSTER_CALL("get_isMasterOfCluster", ClusterNetwork_get_isMasterOfCluster),
    CLUSTER_CALL("get_isDisconnected", ClusterNetwork_get_isDisconnected),
    CLUSTER_CALL("get_nodeIndex", ClusterNetwork_get_nodeIndex),
    CLUSTER_CALL("set_nodeIndex", ClusterNetwork_set_nodeIndex),
    {nullptr, nullptr},
};
#undef CLUSTER_CALL
}

void RegisterClusterNetworkBindings()
{
    RegisterInternalCallBlock(kClusterNetworkCalls);
}

const InternalCallEntry* GetClusterNetworkInternalCalls()
{
    return kClusterNetworkCalls;
}
