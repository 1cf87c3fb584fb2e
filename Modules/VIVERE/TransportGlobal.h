#pragma once
// The one transport instance that the scripts' calls work on: made by Init, destroyed by
// Shutdown. Private instances (a cluster node's) are plain TransportManagers and never appear
// here. The script bindings raise their exception when GetTransportManager answers null.
#include <cstdint>

class TransportManager;
struct GlobalConfig;

namespace NetworkTransport
{
// Builds the global instance from a copy of the configuration (the defaults for null) and installs
// its engine hooks (TransportEngineHooks.h); ignored while one exists.
void Init(const GlobalConfig* config);
// Removes the hooks and destroys the global instance; ignored when there is none.
void Shutdown();
// The global instance, or null before Init and after Shutdown.
TransportManager* GetTransportManager();
bool IsStarted();
// The global instance's MaxPacketSize (0 without one).
uint16_t GetMaxPacketSize();
// Stores the message count into table 0 or 1 (by direction) at the stat id (0 to 254); anything
// else is ignored. The byte count is not kept.
void SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t byteCount);
int32_t GetPacketStat(int32_t direction, int32_t statId);
}
