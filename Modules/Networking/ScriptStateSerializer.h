#pragma once
// The state of a script behaviour a network view observes: whatever its OnSerializeNetworkView
// packs through the script BitStream. The BitStream wraps the packer only during the call.
#include <cstdint>

class MonoBehaviour;
class StatePacker;
struct NetworkViewID;

// The message information handed to the script, as the script value type lays it out.
struct NetworkMessageInfoRecord
{
    double timestamp;
    int32_t sender;
    uint32_t view[3];
};

// Answers the packer's changed flag; the script is not called unless its game object is active
// in the hierarchy, it has a managed instance and its class defines OnSerializeNetworkView.
bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, NetworkMessageInfoRecord* info);
