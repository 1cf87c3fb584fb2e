/*
 * Turns the process into a master or slave node according to its role option, and passes the
 * engine's calls on to that node. The two create functions check the option's values, then build
 * the settings, a serializer and an endpoint and hand the last two to the node. Without a node the
 * service still answers: SynchronizeFrame does nothing, and the process counts both as master and
 * as disconnected.
 */
#include "Modules/ClusterRenderer/ClusterRenderer.h"
#include <cstdlib>
#include "Modules/ClusterRenderer/ClusterNode.h"
#include "Modules/ClusterRenderer/ClusterSocket.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// GetClusterRendererHooks hands out this same object, so a function stored through it is the one
// InitializeFromCommandLine calls.
ClusterRendererHooks s_Hooks;
const HookSlotName kClusterRendererHookSlots[] = {
    HOOK_SLOT(ClusterRendererHooks, setRunInBackground),
};
RegisterHookTable s_HooksRegistration("ClusterRendererHooks", s_Hooks, kClusterRendererHookSlots);

const int32_t kDefaultTimeoutMs = 1000;
const int32_t kMasterRequiredValues = 2;
const int32_t kSlaveRequiredValues = 3;

// Values are read by position; a text that is no number reads 0, an absent optional one its default.
int32_t NumberAt(const dynamic_array<core::string>& values, size_t position, int32_t fallback)
{
    // Positions count from 1: position 5 reads values[4] and needs at least five values. Position
    // 0 must not be passed, as it would get through the size check and index out of range.
    return position <= values.size() ? int32_t(strtol(values[position - 1].c_str(), nullptr, 10)) : fallback;
}

ClusterTransportSettings SettingsFrom(const dynamic_array<core::string>& values)
{
    ClusterTransportSettings settings;
    // The struct's own initial values are the fallbacks, so four values leave both sizes at their
    // defaults and a fifth changes the packet size alone.
    settings.packetSize = uint16_t(NumberAt(values, 5, settings.packetSize));
    settings.fragmentSize = uint16_t(NumberAt(values, 6, settings.fragmentSize));
    return settings;
}

ClusterNode* CreateMaster(const dynamic_array<core::string>& values)
{
    const int32_t slaveCount = NumberAt(values, 1, 0);
    // An option with no values at all skips this message, because its count of 0 is only the
    // fallback, and gets the one about missing values below.
    if (!values.empty() && slaveCount < 1)
    {
        ErrorStringFormat("Cluster Renderer : -server needs at least 1 slave, not %d; no cluster node is created.", int(slaveCount));
        return nullptr;
    }
    if (values.size() < size_t(kMasterRequiredValues))
    {
        ErrorString("Cluster Renderer : -server needs a slave count and a local address; no cluster node is created.");
        return nullptr;
    }
    const ClusterTransportSettings settings = SettingsFrom(values);
    ClusterFrameSerializer* serializer = new ClusterFrameSerializer();
    ClusterPublisher* publisher = new ClusterPublisher(values[1].c_str(), slaveCount, settings);
    return TOVAN_NEW(ClusterMasterNode, kMemClusterRenderer)(publisher, serializer, slaveCount, NumberAt(values, 4, kDefaultTimeoutMs));
}

ClusterNode* CreateSlave(const dynamic_array<core::string>& values)
{
    if (values.size() < size_t(kSlaveRequiredValues))
    {
        ErrorString("Cluster Renderer : -client needs a node index, the master's address and a local address; no cluster node is created.");
        return nullptr;
    }
    const ClusterTransportSettings settings = SettingsFrom(values);
    ClusterFrameSerializer* serializer = new ClusterFrameSerializer();
    ClusterSubscriber* subscriber = new ClusterSubscriber(values[1].c_str(), values[2].c_str(), settings);
    return TOVAN_NEW(ClusterSlaveNode, kMemClusterRenderer)(subscriber, serializer, NumberAt(values, 1, 0), NumberAt(values, 4, kDefaultTimeoutMs));
}
}

ClusterRendererHooks& GetClusterRendererHooks()
{
    return s_Hooks;
}

ClusterRenderer::~ClusterRenderer()
{
    Shutdown();
}

void ClusterRenderer::InitializeFromCommandLine()
{
    if (HasCommandLineOption("server"))
        m_Node = CreateMaster(GetCommandLineOptionValues("server"));
    else if (HasCommandLineOption("client"))
        m_Node = CreateSlave(GetCommandLineOptionValues("client"));
    // A refused option ends here just as an absent one does, so "ClusterReady" is logged only when
    // a node exists.
    if (m_Node == nullptr)
        return;
    PrintConsole("Cluster Renderer Log : ARG list\n");
    PrintCommandLine();
    LogString("ClusterReady");
    // The node must keep running, and synchronising, without focus.
    if (s_Hooks.setRunInBackground != nullptr)
        s_Hooks.setRunInBackground(true);
}

void ClusterRenderer::SynchronizeFrame()
{
    if (m_Node != nullptr)
        m_Node->SynchronizeFrame();
}

bool ClusterRenderer::IsMasterOfCluster() const
{
    // A player outside a cluster has to act for itself, so no node means master.
    return m_Node == nullptr || m_Node->IsMaster();
}

bool ClusterRenderer::IsDisconnected() const
{
    return m_Node == nullptr || m_Node->IsDisconnected();
}

void ClusterRenderer::Shutdown()
{
    if (m_Node == nullptr)
        return;
    TOVAN_DELETE(m_Node, kMemClusterRenderer);
    // Quit and the destructor both lead here; the null makes the later call return at once instead
    // of deleting twice.
    m_Node = nullptr;
}

int32_t ClusterRenderer::GetNodeIndex() const
{
    return m_Node != nullptr ? m_Node->GetNodeIndex() : -1;
}

void ClusterRenderer::SetNodeIndex(int32_t index)
{
    if (m_Node != nullptr)
        m_Node->SetNodeIndex(index);
}
