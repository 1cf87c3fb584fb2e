#pragma once
// The script calls of legacy networking: Network, NetworkPlayer, NetworkViewID and BitStream.
void RegisterNetworkingInternalCalls();
// MasterServer, Ping, Network.HavePublicAddress and the local address of NetworkPlayer.
void RegisterNetworkServiceInternalCalls();
