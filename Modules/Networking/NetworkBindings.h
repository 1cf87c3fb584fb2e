#pragma once
// The script calls of legacy networking: Network, NetworkPlayer, NetworkViewID and BitStream.
void RegisterNetworkingInternalCalls();
