#pragma once
// The transport's script calls: the configuration wrappers and the NetworkTransport API, each
// registered as one block with the scripting bridge.
#include <cstdint>

void RegisterTransportConfigInternalCalls();
void RegisterNetworkTransportInternalCalls();

// The scene id counter the scripts' AddSceneId and GetNextSceneId share, process-wide.
void AddTransportSceneId(int32_t id);
int32_t TakeNextTransportSceneId();
