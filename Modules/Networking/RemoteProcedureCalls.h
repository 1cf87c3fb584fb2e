#pragma once
// The two ends of a remote procedure call's arguments. The sender finds the method by name on the
// scripts of a game object, checks the supplied arguments against its declaration and writes
// them; the receiver finds it again, decodes the arguments into script values and invokes it.
// Only methods carrying the RPC attribute are ever called, and a received name is bounded before
// it is looked up. Main thread only.
#include <cstdint>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

namespace raklite { class BitStream; }
class GameObject;
class MonoBehaviour;
class Object;

// 1 found, 0 not declared by this script, -1 an error (logged).
int32_t FindRPCMethod(Object& component, const char* name, ScriptingMethodPtr& method, Object* view);
// True when some script declares the method and every declaring script accepts the arguments;
// they are then in the stream (written once).
bool SendRPCParameters(GameObject& go, const char* name, raklite::BitStream& stream, ScriptingArrayPtr arguments, Object* view);
bool WriteRPCParameters(MonoBehaviour& behaviour, ScriptingMethodPtr method, raklite::BitStream& stream, ScriptingArrayPtr arguments,
                        Object* view, bool write);
// Delivers an arriving call to the first declaring script that accepts it.
void ReceiveRPC(GameObject& go, const char* name, raklite::BitStream& stream, const raklite::SystemAddress& sender,
                const NetworkViewID& viewID, uint64_t timestampMilliseconds, Object* view);
bool InvokeRPC(MonoBehaviour& behaviour, ScriptingMethodPtr method, raklite::BitStream& stream, const raklite::SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestampMilliseconds, Object* view);
void WriteRPCString(raklite::BitStream& stream, ScriptingStringPtr text);
bool ReadRPCString(raklite::BitStream& stream, ScriptingStringPtr& text);
