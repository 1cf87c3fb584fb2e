/*
 * Keeps one TransportManager behind a single pointer, and the functions answer according to
 * whether that pointer is set. Init builds the instance before installing the engine hooks, and
 * Shutdown takes the hooks away before destroying it, so no hook stays installed without an
 * instance. The packet statistics live beside the manager and so start at zero again with each new
 * instance.
 */
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportEngineHooks.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kPacketStatCount = 255;

struct GlobalTransportManager
{
    explicit GlobalTransportManager(const GlobalConfig* config) : manager(config) {}
    TransportManager manager;
    int32_t packetStats[2][kPacketStatCount] = {};
};

GlobalTransportManager* g_Global = nullptr;
}

namespace NetworkTransport
{
void Init(const GlobalConfig* config)
{
    if (g_Global != nullptr)
        return;
    g_Global = TOVAN_NEW(GlobalTransportManager, kMemVivere)(config);
    InstallGlobalTransportHooks();
}

void Shutdown()
{
    if (g_Global == nullptr)
        return;
    RemoveGlobalTransportHooks();
    TOVAN_DELETE(g_Global, kMemVivere);
    g_Global = nullptr;
}

TransportManager* GetTransportManager()
{
    return g_Global != nullptr ? &g_Global->manager : nullptr;
}

bool IsStarted()
{
    // A missing instance counts as not started, so callers need not test GetTransportManager
    // first.
    return g_Global != nullptr && g_Global->manager.IsStarted();
}

uint16_t GetMaxPacketSize()
{
    return g_Global != nullptr ? g_Global->manager.Config().MaxPacketSize : 0;
}

void SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t)
{
    if (g_Global == nullptr || statId < 0 || statId >= kPacketStatCount || (direction != 0 && direction != 1))
        return;
    g_Global->packetStats[direction][statId] = messageCount;
}

int32_t GetPacketStat(int32_t direction, int32_t statId)
{
    if (g_Global == nullptr || statId < 0 || statId >= kPacketStatCount || (direction != 0 && direction != 1))
        return 0;
    return g_Global->packetStats[direction][statId];
}
}
