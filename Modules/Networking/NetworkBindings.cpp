// Script calls of legacy networking. Every Network call reaches the manager in its slot; the
// player always has one (a global manager is made for every slot whose class is linked). A
// script BitStream wraps a packer only while the engine calls the script with it: afterwards its
// pointer is null and every call raises NullReferenceException "CHECK_PTR".
#include "Modules/Networking/NetworkBindings.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Connects script calls to the native networking objects through small functions listed in one
// table, which is registered by name at the end. Network and player calls fetch the manager here,
// view calls resolve their object through View, and stream calls find their packer through Packer;
// each of these raises a script exception instead of returning null. The functions convert
// strings, arrays and object references between script and engine form and leave the networking
// itself to the objects they call. Small structs such as vectors and view ids cross as pointers to
// their script storage.
NetworkManager& Manager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The raise has to leave the function by exception, since the line after it dereferences the
    // pointer.
    if (manager == nullptr)
        RaiseNullReferenceException("%s", "The network manager is missing");
    return *manager;
}

// The script side passes ports as int, and the cast keeps the low 16 bits: 25000 stays 25000,
// while 65616 becomes 80. The same cast is used by the other port setters here. The manager's
// result code goes back to the script as it is.
int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    return Manager().InitializeServer(connections, uint16_t(listenPort), useNat);
}

// The script overload without a NAT argument; it behaves like the call above with useNat false.
int32_t Network_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    return Manager().InitializeServer(connections, uint16_t(listenPort), false);
}

// The manager is fetched first, so a missing one raises before any string is converted. The
// converted strings are held in locals because the c_str pointers must stay valid for the whole
// connect call.
int32_t Network_ConnectToSingleIP(ScriptingStringPtr address, int32_t remotePort, int32_t localPort, ScriptingStringPtr password)
{
    NetworkManager& manager = Manager();
    const core::string host = ScriptingStringToUtf8(address);
    const core::string secret = ScriptingStringToUtf8(password);
    return manager.ConnectToSingleIP(host.c_str(), uint16_t(remotePort), uint16_t(localPort), secret.c_str());
}

int32_t Network_ConnectToIPs(ScriptingArrayPtr addresses, int32_t remotePort, int32_t localPort, ScriptingStringPtr password)
{
    NetworkManager& manager = Manager();
    dynamic_array<core::string> hosts(kMemNetwork);
    // A null array counts as an empty list, so the manager is still called and decides the result.
    const int32_t count = addresses != nullptr ? GetScriptingArrayLength(addresses) : 0;
    for (int32_t i = 0; i < count; ++i)
        hosts.push_back(ScriptingStringToUtf8(GetScriptingArrayStringElement(addresses, i)));
    const core::string secret = ScriptingStringToUtf8(password);
    return manager.ConnectToIPs(hosts, uint16_t(remotePort), uint16_t(localPort), secret.c_str());
}

// Negative timeouts become 0 before the unsigned cast; otherwise -1 would turn into a wait of
// 4294967295.
void Network_Disconnect(int32_t timeout) { Manager().Disconnect(timeout < 0 ? 0u : uint32_t(timeout), true); }
// A script NetworkPlayer holds just the player number, so a pointer to it can be read as a pointer
// to int32_t. The other calls taking const int32_t* player rely on the same layout.
void Network_CloseConnection(const int32_t* player, bool notify) { Manager().CloseConnection(*player, notify); }
int32_t Network_GetPeerType() { return Manager().GetPeerType(); }
bool Network_GetIsServer() { return Manager().IsServer(); }
bool Network_GetIsClient() { return Manager().IsClient(); }
int32_t Network_GetPlayer() { return Manager().GetPlayerID(); }
double Network_GetTime() { return Manager().GetTime(); }

// Returns a new script array of NetworkPlayer values. With no connections it is an array of length
// zero, not null.
ScriptingArrayPtr Network_GetConnections()
{
    // The list is held in a local so that the array's length and the values copied into it come
    // from the same state.
    const dynamic_array<int32_t> players = Manager().GetConnections();
    // The 4 is the size in bytes of one NetworkPlayer and must agree with the size used for the
    // element pointers below. If the script struct grew, both would have to change.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreNetworkPlayer), 4, int32_t(players.size()));
    // Elements are value types stored inline, so the player number is written straight into the
    // array's memory, without a wrapper object.
    for (size_t i = 0; i < players.size(); ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(array, int32_t(i), 4)) = players[i];
    return array;
}

// From here to the ping call the functions pass values through unchanged; limits on rates, counts
// and groups are not applied at this level.
bool Network_GetMessageQueueRunning() { return Manager().IsMessageQueueRunning(); }
void Network_SetMessageQueueRunning(bool running) { Manager().SetMessageQueueRunning(running); }
float Network_GetSendRate() { return Manager().GetSendRate(); }
void Network_SetSendRate(float rate) { Manager().SetSendRate(rate); }
int32_t Network_GetMinimumViewIDs() { return Manager().GetMinimumAllocatableViewIDs(); }
void Network_SetMinimumViewIDs(int32_t minimum) { Manager().SetMinimumAllocatableViewIDs(minimum); }
int32_t Network_GetLogLevel() { return Manager().GetDebugLevel(); }
void Network_SetLogLevel(int32_t level) { Manager().SetDebugLevel(level); }
void Network_SetLevelPrefix(int32_t prefix) { Manager().SetLevelPrefix(prefix); }
int32_t Network_GetMaxConnections() { return Manager().GetMaxConnections(); }
void Network_SetMaxConnections(int32_t count) { Manager().SetMaxConnections(count); }
void Network_InitializeSecurity() { Manager().InitializeSecurity(); }
// The global form names no player, while the next call sets the same kind of switch for one
// player.
void Network_SetSendingGlobal(int32_t group, bool enabled) { Manager().SetSendingGlobal(group, enabled); }
void Network_SetSendingSpecific(const int32_t* player, int32_t group, bool enabled) { Manager().SetSendingEnabled(*player, group, enabled); }
void Network_SetReceivingEnabled(const int32_t* player, int32_t group, bool enabled) { Manager().SetReceivingEnabled(*player, group, enabled); }
// The table registers this function for both GetLastPing and GetAveragePing, so a change here
// affects both script calls.
int32_t Network_GetLastPing(const int32_t* player) { return Manager().GetLastPing(*player); }

ScriptingStringPtr Network_GetIncomingPassword() { return CreateScriptingStringFromEngineString(Manager().GetIncomingPassword()); }
// Fetching the manager before converting the text keeps the missing-manager exception first, as in
// the other string setters.
void Network_SetIncomingPassword(ScriptingStringPtr password)
{
    NetworkManager& manager = Manager();
    manager.SetIncomingPassword(ScriptingStringToUtf8(password));
}

bool Network_GetUseProxy() { return Manager().GetUseProxy(); }
void Network_SetUseProxy(bool use) { Manager().SetUseProxy(use); }
ScriptingStringPtr Network_GetProxyIP() { return CreateScriptingStringFromEngineString(Manager().GetProxyAddress().ToString(false)); }
void Network_SetProxyIP(ScriptingStringPtr text)
{
    NetworkManager& manager = Manager();
    manager.SetProxyAddress(ScriptingStringToUtf8(text).c_str());
}
// Address and port live in one SystemAddress, so the script's two proxy properties read parts of
// the same value.
int32_t Network_GetProxyPort() { return Manager().GetProxyAddress().port; }
void Network_SetProxyPort(int32_t port) { Manager().SetProxyPort(uint16_t(port)); }
ScriptingStringPtr Network_GetProxyPassword() { return CreateScriptingStringFromEngineString(Manager().GetProxyPassword()); }
void Network_SetProxyPassword(ScriptingStringPtr password)
{
    NetworkManager& manager = Manager();
    manager.SetProxyPassword(ScriptingStringToUtf8(password));
}
bool Network_GetUseNat() { return Manager().GetUseNat(); }
void Network_SetUseNat(bool use) { Manager().SetUseNat(use); }
ScriptingStringPtr Network_GetConnectionTesterIP() { return CreateScriptingStringFromEngineString(Manager().GetConnectionTesterAddress().ToString(false)); }
// This setter takes text, while the port setter below uses the overload that takes a whole
// SystemAddress.
void Network_SetConnectionTesterIP(ScriptingStringPtr text)
{
    NetworkManager& manager = Manager();
    manager.SetConnectionTesterAddress(ScriptingStringToUtf8(text).c_str());
}
int32_t Network_GetConnectionTesterPort() { return Manager().GetConnectionTesterAddress().port; }
// Changes the port alone by copying the address, editing the copy and handing it back. Going
// through the setter lets the manager see the change, and the host part stays as it was.
void Network_SetConnectionTesterPort(int32_t port)
{
    NetworkManager& manager = Manager();
    raklite::SystemAddress address = manager.GetConnectionTesterAddress();
    address.port = uint16_t(port);
    manager.SetConnectionTesterAddress(address);
}
// The two test calls differ just in the first argument, which selects the NAT variant; force is
// passed on in both.
int32_t Network_TestConnection(bool force) { return Manager().TestConnection(false, force); }
int32_t Network_TestConnectionNAT(bool force) { return Manager().TestConnection(true, force); }

// Unlike the Network calls that take a pointer, the player calls with an argument receive the
// player number by value.
ScriptingStringPtr NetworkPlayer_GetIPAddress(int32_t player) { return CreateScriptingStringFromEngineString(Manager().GetIPAddress(player)); }
int32_t NetworkPlayer_GetPort(int32_t player) { return Manager().GetPort(player); }
ScriptingStringPtr NetworkPlayer_GetGUID(int32_t player) { return CreateScriptingStringFromEngineString(Manager().GetGUID(player)); }
// A default-constructed address names no remote player; with it the peer is asked for its own
// GUID, which the script reads as the local one.
ScriptingStringPtr NetworkPlayer_GetLocalGUID() { return CreateScriptingStringFromEngineString(Manager().GetPeer().GetGuidText(raklite::SystemAddress())); }
// Takes no player: it reports the local player's number, the same value as Network_GetPlayer.
int32_t NetworkPlayer_GetPlayerIndex() { return Manager().GetPlayerID(); }
// This kit sees no address translation: the external address is the local one.
ScriptingStringPtr NetworkPlayer_GetExternalIP()
{
    NetworkManager& manager = Manager();
    return CreateScriptingStringFromEngineString(manager.GetPeer().GetInternalID().ToString(false));
}
// Reads the same internal address as the external IP above, so the two always describe one
// endpoint. It does not test whether the peer is active, unlike the local port below.
int32_t NetworkPlayer_GetExternalPort() { return Manager().GetPeer().GetInternalID().port; }
int32_t NetworkPlayer_GetLocalPort()
{
    NetworkManager& manager = Manager();
    // While the peer is not running, the script gets 0 rather than whatever port the internal
    // address holds.
    return manager.GetPeer().IsActive() ? manager.GetPeer().GetInternalID().port : 0;
}

ScriptingStringPtr Network_GetFacilitatorIP()
{
    NetworkManager& manager = Manager();
    // Reads of the facilitator pass true and the port write below passes false; keep the two apart
    // when adding calls.
    const raklite::SystemAddress address = manager.GetFacilitatorAddress(true);
    return CreateScriptingStringFromEngineString(address.ToString(true));
}
void Network_SetFacilitatorIP(ScriptingStringPtr text)
{
    NetworkManager& manager = Manager();
    manager.SetFacilitatorAddress(ScriptingStringToUtf8(text).c_str());
}
int32_t Network_GetFacilitatorPort() { return Manager().GetFacilitatorAddress(true).port; }
// The port is assigned in place, which works because GetFacilitatorAddress returns a reference to
// the manager's own address. If it returned a copy, the write would be lost or fail to compile.
void Network_SetFacilitatorPort(int32_t port) { Manager().GetFacilitatorAddress(false).port = uint16_t(port); }

// Equality is left to NetworkViewID's own operator, so script and engine agree on when two ids are
// the same.
bool NetworkViewID_Compare(const NetworkViewID* a, const NetworkViewID* b) { return *a == *b; }
ScriptingStringPtr NetworkViewID_GetString(const NetworkViewID* id) { return CreateScriptingStringFromEngineString(id->ToString()); }
// The owner is written through the pointer as a player number, since the script side passes its
// NetworkPlayer as an out argument.
void NetworkViewID_GetOwner(const NetworkViewID* id, int32_t* player) { *player = Manager().FindOwner(*id); }
// A view id is the caller's when the owner the manager finds for it is the local player's number.
// Ownership is looked up on each call, so the answer follows changes in the manager.
bool NetworkViewID_IsMine(const NetworkViewID* id)
{
    NetworkManager& manager = Manager();
    return manager.FindOwner(*id) == manager.GetPlayerID();
}

// The packer behind a script BitStream; raises before anything else when it is gone.
StatePacker& Packer(ScriptingObjectPtr self)
{
    // The wrapper stores an untyped pointer. The cast below is right only as long as BitStream
    // wrappers are given a StatePacker pointer and nothing else.
    void* packer = GetWrapperNativePtr(self);
    if (packer == nullptr)
        RaiseNullReferenceException("%s", "CHECK_PTR");
    return *static_cast<StatePacker*>(packer);
}

// Scripts use these two to tell the direction: the Serialize calls that follow are the same for
// sending and receiving.
bool BitStream_GetIsReading(ScriptingObjectPtr self) { return Packer(self).IsReading(); }
bool BitStream_GetIsWriting(ScriptingObjectPtr self) { return Packer(self).IsWriting(); }
// The script's bool crosses as an int32_t, so it is narrowed to a real bool for the packer and
// widened afterwards. Any nonzero value counts as true: 7 is sent as true and comes back as 1,
// even when writing.
void BitStream_Serializeb(ScriptingObjectPtr self, int32_t* value)
{
    StatePacker& packer = Packer(self);
    bool flag = *value != 0;
    packer.Serialize(flag);
    *value = flag ? 1 : 0;
}
void BitStream_Serializec(ScriptingObjectPtr self, uint16_t* value)
{
    StatePacker& packer = Packer(self);
    // Only the low byte of the character travels, and reading replaces only that byte.
    char low = char(*value & 0xFF);
    // One call serves both directions: writing sends low, reading replaces it. If the character
    // was 0x4E2D and 0x41 arrives, the result is 0x4E41. The uint8_t cast below matters because
    // char may be signed: 0xE9 would otherwise widen to 0xFFE9 and overwrite the high byte.
    packer.Serialize(low);
    *value = uint16_t((*value & 0xFF00u) | uint8_t(low));
}
// The pointer's type picks the packer's overload here and in the calls below. Changing a parameter
// type would select another encoding, and both ends of a connection must use the same one.
void BitStream_Serializes(ScriptingObjectPtr self, int16_t* value) { Packer(self).Serialize(*value); }
void BitStream_Serializei(ScriptingObjectPtr self, int32_t* value) { Packer(self).Serialize(*value); }
// The tolerance goes to the packer unchanged, for vectors and quaternions as well as single
// floats.
void BitStream_Serializef(ScriptingObjectPtr self, float* value, float tolerance) { Packer(self).Serialize(*value, tolerance); }
void BitStream_Serializev(ScriptingObjectPtr self, Vector3f* value, float tolerance) { Packer(self).Serialize(*value, tolerance); }
void BitStream_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float tolerance) { Packer(self).Serialize(*value, tolerance); }
void BitStream_Serializen(ScriptingObjectPtr self, NetworkViewID* value) { Packer(self).Serialize(*value); }
// The string arrives by reference, so value points at the script's variable and not at the string
// itself. The text passes through a local, which is what the packer reads or fills.
void BitStream_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value)
{
    StatePacker& packer = Packer(self);
    core::string text(kMemNetwork);
    // Conversion is done just for writing; when reading, the old string is about to be replaced
    // and its content is not needed.
    if (packer.IsWriting())
        text = ScriptingStringToUtf8(*value);
    packer.Serialize(text);
    // Only reading stores a new string, so writing leaves the script's variable with the object it
    // had. The store goes through StoreScriptingReference rather than a plain assignment, because
    // the garbage collector may need to be told of a reference written into script memory.
    if (packer.IsReading())
        StoreScriptingReference(value, reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromEngineString(text)));
}

// ---- Network views and their ids ----
void Network_AllocateViewID(NetworkViewID* id) { *id = Manager().AllocateViewID(); }
// The player, the view id and the group mask are passed on together; the choice of which buffered
// calls match them is the manager's.
void Network_RemoveRPCs(const int32_t* player, const NetworkViewID* id, uint32_t mask) { Manager().RemoveRPCs(*player, *id, mask); }
void Network_DestroyPlayerObjects(const int32_t* player) { Manager().DestroyPlayerObjects(*player); }
void Network_Destroy(const NetworkViewID* id) { Manager().Destroy(*id); }

// Raises a null exception for a prefab without an engine object, before the manager is asked for
// anything. Position and rotation are read through pointers to the script's structs.
ScriptingObjectPtr Network_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position, const Quaternionf* rotation, int32_t group)
{
    Object* object = GetEngineObjectFromScriptingObject(prefab);
    if (object == nullptr)
        RaiseNullException();
    Object* clone = Manager().Instantiate(*object, *position, *rotation, group);
    // The manager may return no clone, in which case the script receives null instead of an
    // exception.
    return clone != nullptr ? GetScriptingWrapper(clone) : nullptr;
}

// Turns a script reference into its NetworkView and is the entry check of the view calls that take
// self. A reference with no engine object and an object of another type raise the same exception.
// The type test must come before static_cast, which does no checking of its own.
NetworkView& View(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<NetworkView>())
        RaiseNullException();
    return static_cast<NetworkView&>(*object);
}

// An id without a view is an ordinary result here: the script gets null, while calls on a missing
// view raise.
ScriptingObjectPtr NetworkView_Find(const NetworkViewID* id)
{
    NetworkView* view = Manager().FindView(*id);
    return view != nullptr ? GetScriptingWrapper(view) : nullptr;
}
// A view that observes nothing gives null; only a bad self raises.
ScriptingObjectPtr NetworkView_GetObserved(ScriptingObjectPtr self)
{
    Component* observed = View(self).GetObserved();
    return observed != nullptr ? GetScriptingWrapper(observed) : nullptr;
}
void NetworkView_SetObserved(ScriptingObjectPtr self, ScriptingObjectPtr component)
{
    // The view is resolved before the component is looked at, so a bad self raises whatever the
    // second argument is.
    NetworkView& view = View(self);
    Object* object = GetEngineObjectFromScriptingObject(component);
    // A null reference and an object that is not a Component both clear the observed component
    // instead of raising.
    view.SetObserved(object != nullptr && object->Is<Component>() ? static_cast<Component*>(object) : nullptr);
}
// The property calls below share one pattern: View validates self first, then the value is passed
// through without further checks. Adding one means adding a table entry too.
int32_t NetworkView_GetStateSynchronization(ScriptingObjectPtr self) { return View(self).GetStateSynchronization(); }
void NetworkView_SetStateSynchronization(ScriptingObjectPtr self, int32_t mode) { View(self).SetStateSynchronization(mode); }
int32_t NetworkView_GetGroup(ScriptingObjectPtr self) { return View(self).GetGroup(); }
void NetworkView_SetGroup(ScriptingObjectPtr self, int32_t group) { View(self).SetGroup(group); }
// The id is returned through the out pointer, and since View runs first, a bad self leaves the
// script's variable unchanged.
void NetworkView_GetViewID(ScriptingObjectPtr self, NetworkViewID* id) { *id = View(self).GetViewID(); }
void NetworkView_SetViewID(ScriptingObjectPtr self, const NetworkViewID* id) { View(self).SetViewID(*id); }
// The result comes from the view itself and tells the script whether the scope change was
// accepted.
bool NetworkView_SetScope(ScriptingObjectPtr self, const int32_t* player, bool relevant) { return View(self).SetScope(*player, relevant); }

// The method name is converted to UTF-8 and kept in a local for the length of the call. The
// argument array is handed over in script form, so reading and packing its elements is left to the
// view.
void NetworkView_RPC(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode, ScriptingArrayPtr arguments)
{
    NetworkView& view = View(self);
    const core::string function = ScriptingStringToUtf8(name);
    view.RPC(function.c_str(), mode, arguments);
}
// Same steps as the call above, but a single player number takes the place of the mode.
void NetworkView_RPCTarget(ScriptingObjectPtr self, ScriptingStringPtr name, const int32_t* player, ScriptingArrayPtr arguments)
{
    NetworkView& view = View(self);
    const core::string function = ScriptingStringToUtf8(name);
    view.RPCToPlayer(function.c_str(), *player, arguments);
}

// Each macro joins its class prefix to the name by literal concatenation, so the name must be a
// string literal: "get_sendRate" becomes "TovanEngine.Network::get_sendRate". The cast to const
// void* drops the signature, so the compiler cannot notice a mismatch; parameters and return type
// must be matched to the script declaration by hand.
#define NETWORK_CALL(name, function) {"TovanEngine.Network::" name, reinterpret_cast<const void*>(function)}
#define PLAYER_CALL(name, function) {"TovanEngine.NetworkPlayer::" name, reinterpret_cast<const void*>(function)}
#define VIEW_ID_CALL(name, function) {"TovanEngine.NetworkViewID::" name, reinterpret_cast<const void*>(function)}
#define BIT_STREAM_CALL(name, function) {"TovanEngine.BitStream::" name, reinterpret_cast<const void*>(function)}
#define VIEW_CALL(name, function) {"TovanEngine.NetworkView::" name, reinterpret_cast<const void*>(function)}
// Scripts find functions by these exact names, so an entry may be moved but not renamed without
// changing the script side. Names starting with INTERNAL_CALL_ take at least one struct by
// pointer. Two names may share a function. The null pair marks the end of the table and has to
// stay last.
const InternalCallEntry kNetworkingCalls[] = {
    NETWORK_CALL("InitializeServer", Network_InitializeServer),
    NETWORK_CALL("Internal_InitializeServerDeprecated", Network_InitializeServerDeprecated),
    NETWORK_CALL("Internal_ConnectToSingleIP", Network_ConnectToSingleIP),
    NETWORK_CALL("Internal_ConnectToIPs", Network_ConnectToIPs),
    NETWORK_CALL("Disconnect", Network_Disconnect),
    NETWORK_CALL("INTERNAL_CALL_CloseConnection", Network_CloseConnection),
    NETWORK_CALL("get_peerType", Network_GetPeerType),
    NETWORK_CALL("get_isServer", Network_GetIsServer),
    NETWORK_CALL("get_isClient", Network_GetIsClient),
    NETWORK_CALL("Internal_GetPlayer", Network_GetPlayer),
    NETWORK_CALL("Internal_GetTime", Network_GetTime),
    NETWORK_CALL("get_connections", Network_GetConnections),
    NETWORK_CALL("get_isMessageQueueRunning", Network_GetMessageQueueRunning),
    NETWORK_CALL("set_isMessageQueueRunning", Network_SetMessageQueueRunning),
    NETWORK_CALL("get_sendRate", Network_GetSendRate),
    NETWORK_CALL("set_sendRate", Network_SetSendRate),
    NETWORK_CALL("get_minimumAllocatableViewIDs", Network_GetMinimumViewIDs),
    NETWORK_CALL("set_minimumAllocatableViewIDs", Network_SetMinimumViewIDs),
    NETWORK_CALL("get_logLevel", Network_GetLogLevel),
    NETWORK_CALL("set_logLevel", Network_SetLogLevel),
    NETWORK_CALL("SetLevelPrefix", Network_SetLevelPrefix),
    NETWORK_CALL("get_maxConnections", Network_GetMaxConnections),
    NETWORK_CALL("set_maxConnections", Network_SetMaxConnections),
    NETWORK_CALL("InitializeSecurity", Network_InitializeSecurity),
    NETWORK_CALL("Internal_SetSendingGlobal", Network_SetSendingGlobal),
    NETWORK_CALL("INTERNAL_CALL_Internal_SetSendingSpecific", Network_SetSendingSpecific),
    NETWORK_CALL("INTERNAL_CALL_SetReceivingEnabled", Network_SetReceivingEnabled),
    NETWORK_CALL("INTERNAL_CALL_GetLastPing", Network_GetLastPing),
    NETWORK_CALL("INTERNAL_CALL_GetAveragePing", Network_GetLastPing),
    NETWORK_CALL("get_incomingPassword", Network_GetIncomingPassword),
    NETWORK_CALL("set_incomingPassword", Network_SetIncomingPassword),
    NETWORK_CALL("get_useProxy", Network_GetUseProxy),
    NETWORK_CALL("set_useProxy", Network_SetUseProxy),
    NETWORK_CALL("get_proxyIP", Network_GetProxyIP),
    NETWORK_CALL("set_proxyIP", Network_SetProxyIP),
    NETWORK_CALL("get_proxyPort", Network_GetProxyPort),
    NETWORK_CALL("set_proxyPort", Network_SetProxyPort),
    NETWORK_CALL("get_proxyPassword", Network_GetProxyPassword),
    NETWORK_CALL("set_proxyPassword", Network_SetProxyPassword),
    NETWORK_CALL("get_natFacilitatorIP", Network_GetFacilitatorIP),
    NETWORK_CALL("set_natFacilitatorIP", Network_SetFacilitatorIP),
    NETWORK_CALL("get_natFacilitatorPort", Network_GetFacilitatorPort),
    NETWORK_CALL("set_natFacilitatorPort", Network_SetFacilitatorPort),
    NETWORK_CALL("get_useNat", Network_GetUseNat),
    NETWORK_CALL("set_useNat", Network_SetUseNat),
    NETWORK_CALL("get_connectionTesterIP", Network_GetConnectionTesterIP),
    NETWORK_CALL("set_connectionTesterIP", Network_SetConnectionTesterIP),
    NETWORK_CALL("get_connectionTesterPort", Network_GetConnectionTesterPort),
    NETWORK_CALL("set_connectionTesterPort", Network_SetConnectionTesterPort),
    NETWORK_CALL("TestConnection", Network_TestConnection),
    NETWORK_CALL("TestConnectionNAT", Network_TestConnectionNAT),
    PLAYER_CALL("Internal_GetIPAddress", NetworkPlayer_GetIPAddress),
    PLAYER_CALL("Internal_GetPort", NetworkPlayer_GetPort),
    PLAYER_CALL("Internal_GetGUID", NetworkPlayer_GetGUID),
    PLAYER_CALL("Internal_GetLocalGUID", NetworkPlayer_GetLocalGUID),
    PLAYER_CALL("Internal_GetPlayerIndex", NetworkPlayer_GetPlayerIndex),
    PLAYER_CALL("Internal_GetExternalIP", NetworkPlayer_GetExternalIP),
    PLAYER_CALL("Internal_GetExternalPort", NetworkPlayer_GetExternalPort),
    PLAYER_CALL("Internal_GetLocalPort", NetworkPlayer_GetLocalPort),
    VIEW_ID_CALL("INTERNAL_CALL_Internal_Compare", NetworkViewID_Compare),
    VIEW_ID_CALL("INTERNAL_CALL_Internal_GetString", NetworkViewID_GetString),
    VIEW_ID_CALL("INTERNAL_CALL_Internal_GetOwner", NetworkViewID_GetOwner),
    VIEW_ID_CALL("INTERNAL_CALL_Internal_IsMine", NetworkViewID_IsMine),
    BIT_STREAM_CALL("get_isReading", BitStream_GetIsReading),
    BIT_STREAM_CALL("get_isWriting", BitStream_GetIsWriting),
    BIT_STREAM_CALL("Serializeb", BitStream_Serializeb),
    BIT_STREAM_CALL("Serializec", BitStream_Serializec),
    BIT_STREAM_CALL("Serializes", BitStream_Serializes),
    BIT_STREAM_CALL("Serializei", BitStream_Serializei),
    BIT_STREAM_CALL("Serializef", BitStream_Serializef),
    BIT_STREAM_CALL("INTERNAL_CALL_Serializev", BitStream_Serializev),
    BIT_STREAM_CALL("INTERNAL_CALL_Serializeq", BitStream_Serializeq),
    BIT_STREAM_CALL("INTERNAL_CALL_Serializen", BitStream_Serializen),
    BIT_STREAM_CALL("Serialize", BitStream_Serialize),
    NETWORK_CALL("Internal_AllocateViewID", Network_AllocateViewID),
    NETWORK_CALL("INTERNAL_CALL_Internal_RemoveRPCs", Network_RemoveRPCs),
    NETWORK_CALL("INTERNAL_CALL_DestroyPlayerObjects", Network_DestroyPlayerObjects),
    NETWORK_CALL("INTERNAL_CALL_Destroy", Network_Destroy),
    NETWORK_CALL("INTERNAL_CALL_Instantiate", Network_Instantiate),
    VIEW_CALL("INTERNAL_CALL_Find", NetworkView_Find),
    VIEW_CALL("get_observed", NetworkView_GetObserved),
    VIEW_CALL("set_observed", NetworkView_SetObserved),
    VIEW_CALL("get_stateSynchronization", NetworkView_GetStateSynchronization),
    VIEW_CALL("set_stateSynchronization", NetworkView_SetStateSynchronization),
    VIEW_CALL("get_group", NetworkView_GetGroup),
    VIEW_CALL("set_group", NetworkView_SetGroup),
    VIEW_CALL("Internal_GetViewID", NetworkView_GetViewID),
    VIEW_CALL("INTERNAL_CALL_Internal_SetViewID", NetworkView_SetViewID),
    VIEW_CALL("INTERNAL_CALL_SetScope", NetworkView_SetScope),
    VIEW_CALL("Internal_RPC", NetworkView_RPC),
    VIEW_CALL("INTERNAL_CALL_Internal_RPC_Target", NetworkView_RPCTarget),
    {nullptr, nullptr},
};
#undef NETWORK_CALL
#undef PLAYER_CALL
#undef VIEW_ID_CALL
#undef BIT_STREAM_CALL
#undef VIEW_CALL
} // namespace

// Has to run before scripts use these classes, since the names are resolved through this
// registration. The table is a static constant, so its names and function pointers stay valid
// afterwards. The second call registers the entries that are kept outside this table.
void RegisterNetworkingInternalCalls()
{
    RegisterInternalCallBlock(kNetworkingCalls);
    RegisterNetworkServiceInternalCalls();
}
