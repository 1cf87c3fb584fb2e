// Script calls of the master-server client, the ping measurement, the local-address helpers and
// the connect by GUID through the NAT facilitator.
// A script Ping holds a counted native request; the script side's reference goes with
// DestroyPing (also run by the finaliser), the worker's when the measurement ends.
#include "Modules/Networking/NetworkBindings.h"
#include <cerrno>
#include <cstdlib>
#include "Modules/Networking/LocalAddresses.h"
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/Ping.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"

namespace
{
// Looks the interface up on each call instead of keeping a pointer. The dereference relies on the
// raise leaving the function, so callers get a usable reference or a script exception.
MasterServerInterface& MasterServer()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master == nullptr)
        RaiseNullReferenceException("%s", "The master server interface is missing");
    return *master;
}

ScriptingStringPtr MasterServer_GetIPAddress()
{
    return CreateScriptingStringFromEngineString(MasterServer().GetMasterAddress().ToString(false));
}

void MasterServer_SetIPAddress(ScriptingStringPtr text)
{
    // Resolved before the text is converted, so a missing interface raises before a native string
    // has been built. RegisterHost and RequestHostList keep the same order.
    MasterServerInterface& master = MasterServer();
    // The converted text is a temporary that lives until the end of this statement, so the pointer
    // is valid for the duration of the call.
    master.SetMasterAddressText(ScriptingStringToUtf8(text).c_str());
}

int32_t MasterServer_GetPort() { return MasterServer().GetMasterPort(); }
void MasterServer_SetPort(int32_t port) { MasterServer().SetMasterPort(port); }
int32_t MasterServer_GetUpdateRate() { return MasterServer().GetUpdateRate(); }
void MasterServer_SetUpdateRate(int32_t seconds) { MasterServer().SetUpdateRate(seconds); }
bool MasterServer_GetDedicatedServer() { return MasterServer().GetDedicatedServer(); }
void MasterServer_SetDedicatedServer(bool dedicated) { MasterServer().SetDedicatedServer(dedicated); }

void MasterServer_RegisterHost(ScriptingStringPtr gameType, ScriptingStringPtr gameName, ScriptingStringPtr comment)
{
    MasterServerInterface& master = MasterServer();
    master.RegisterHost(ScriptingStringToUtf8(gameType), ScriptingStringToUtf8(gameName), ScriptingStringToUtf8(comment));
}

void MasterServer_UnregisterHost() { MasterServer().UnregisterHost(); }

void MasterServer_RequestHostList(ScriptingStringPtr gameType)
{
    MasterServerInterface& master = MasterServer();
    master.QueryHostList(ScriptingStringToUtf8(gameType));
}

void MasterServer_ClearHostList() { MasterServer().ClearHostList(); }

// Sets a script field found by name. A name the class lacks is skipped without an error, so
// renaming a script field leaves it at its default. For numbers, value is the address of the
// number; for strings and arrays it is the object reference itself.
void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, void* value)
{
    if (ScriptingFieldPtr field = FindScriptingField(klass, name))
        SetScriptingFieldValue(object, field, value);
}

ScriptingObjectPtr ToScriptHost(const HostData& host, ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    // Copied into 32-bit locals because the setter takes an address and reads as many bytes as the
    // field has. Pointing it straight at a narrower native member would read past that member, so
    // the script fields filled from these must stay 32 bits wide.
    int32_t nat = host.useNat, players = host.connectedPlayers, limit = host.playerLimit, port = host.port;
    int32_t password = host.passwordProtected ? 1 : 0;
    SetField(object, klass, "m_Nat", &nat);
    SetField(object, klass, "m_GameType", CreateScriptingStringFromEngineString(host.gameType));
    SetField(object, klass, "m_GameName", CreateScriptingStringFromEngineString(host.gameName));
    SetField(object, klass, "m_ConnectedPlayers", &players);
    SetField(object, klass, "m_PlayerLimit", &limit);
    // Elements are string references, hence the pointer-sized element. A host with no addresses
    // gets an empty array, not null.
    ScriptingArrayPtr addresses =
        CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(host.addresses.size()));
    for (size_t i = 0; i < host.addresses.size(); ++i)
        SetScriptingArrayStringElement(addresses, int32_t(i), CreateScriptingStringFromEngineString(host.addresses[i]));
    SetField(object, klass, "m_IP", addresses);
    SetField(object, klass, "m_Port", &port);
    SetField(object, klass, "m_PasswordProtected", &password);
    SetField(object, klass, "m_Comment", CreateScriptingStringFromEngineString(host.comment));
    SetField(object, klass, "m_GUID", CreateScriptingStringFromEngineString(host.guid));
    return object;
}

ScriptingArrayPtr MasterServer_PollHostList()
{
    // Held by reference, not copied, so the list must not change until the loop below has
    // finished.
    const dynamic_array<HostData>& hosts = MasterServer().PollHostList();
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreHostData);
    // Sized from the same list the loop walks, so each slot gets a host. With no hosts the script
    // receives an array of length zero. Each poll builds new script objects, so a script's changes
    // to them do not reach the native list.
    ScriptingArrayPtr list = CreateScriptingArray(klass, int32_t(sizeof(void*)), int32_t(hosts.size()));
    for (size_t i = 0; i < hosts.size(); ++i)
        SetScriptingArrayObjectElement(list, int32_t(i), ToScriptHost(hosts[i], klass));
    return list;
}

// The lenient lookup: it hands back the stored pointer, which is null once Ping_Destroy has
// cleared it, and the callers test for that. LiveRequest is the strict counterpart that raises.
PingRequest* RequestOf(ScriptingObjectPtr self)
{
    return static_cast<PingRequest*>(GetWrapperNativePtr(self));
}

// time and ip need the request: a destroyed ping raises the handle error.
PingRequest& LiveRequest(ScriptingObjectPtr self)
{
    // The resolver records a failure here instead of raising it. RaisePending must run before the
    // dereference, since request is not usable when a failure was recorded.
    PendingScriptingException pending;
    PingRequest* request = static_cast<PingRequest*>(ResolveHandleReceiver(self, pending));
    RaisePending(pending);
    return *request;
}

// Takes an untyped pointer because the record store is instantiated on this function and keeps its
// entries untyped. The pointers handed to it must therefore be PingRequest objects.
void ReleasePingRequest(void* request)
{
    static_cast<PingRequest*>(request)->Release();
}

// The reference each script Ping holds of its request.
ScriptHeldRecords& HeldPingRequests() { return ScriptHeldRecordsOf<&ReleasePingRequest>(); }

void Ping_Construct(ScriptingObjectPtr self, ScriptingStringPtr address)
{
    // Checked before the request is allocated; raising after the allocation would leave a request
    // that nobody owns.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        RaiseNullReferenceException("%s", "The network manager is missing");
    PingRequest* request = new PingRequest(ScriptingStringToUtf8(address).c_str());
    // The script's reference is recorded before the measurement starts, so the request already has
    // its owner when StartPing hands it on.
    HeldPingRequests().AdoptFor(self, request);
    manager->StartPing(*request);
}

bool Ping_GetIsDone(ScriptingObjectPtr self)
{
    // A destroyed ping answers false here, while reading its time or address raises.
    PingRequest* request = RequestOf(self);
    return request != nullptr && request->GetIsDone();
}

int32_t Ping_GetTime(ScriptingObjectPtr self) { return LiveRequest(self).GetTime(); }
ScriptingStringPtr Ping_GetIP(ScriptingObjectPtr self) { return CreateScriptingStringFromEngineString(LiveRequest(self).GetIP()); }

void Ping_Destroy(ScriptingObjectPtr self)
{
    if (PingRequest* request = RequestOf(self))
    {
        // Cleared before the release so that the wrapper never points at a request it has given
        // up. A second call, such as the finaliser after an explicit DestroyPing, then finds null
        // and does nothing.
        SetScriptingObjectCachedPtr(self, nullptr);
        // A reference the runtime's shutdown already dropped is not dropped again.
        if (HeldPingRequests().Remove(request))
            request->Release();
    }
}

// The GUID as decimal text; a text that is no number reaches GUID 0.
int32_t Network_ConnectToGuid(ScriptingStringPtr guid, ScriptingStringPtr password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        RaiseNullReferenceException("%s", "The network manager is missing");
    // Kept in a named local because end points into its buffer and is compared with it after the
    // parse.
    const core::string text = ScriptingStringToUtf8(guid);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not reset it on success, so a value left by an
    // earlier call would make a good GUID look out of range.
    errno = 0;
    uint64_t value = strtoull(text.c_str(), &end, 10);
    // Three cases give 0: no digits, as in "abc"; a value beyond 64 bits, as in
    // "99999999999999999999"; and a leading minus, which strtoull would accept and wrap, turning
    // "-1" into the largest 64-bit value. "12" passes through as 12.
    if (end == text.c_str() || errno != 0 || text.c_str()[0] == '-')
        value = 0;
    const core::string secret = ScriptingStringToUtf8(password);
    return manager->ConnectToGuid(value, 0xFFFF, 0, secret.c_str());
}

bool Network_HavePublicAddress() { return HavePublicAddress(); }
ScriptingStringPtr NetworkPlayer_GetLocalIP() { return CreateScriptingStringFromEngineString(GetLocalIP()); }

// Adjacent literals join, so "get_port" becomes "TovanEngine.MasterServer::get_port".
#define MASTER_CALL(name, function) {"TovanEngine.MasterServer::" name, reinterpret_cast<const void*>(function)}
#define PING_CALL(name, function) {"TovanEngine.Ping::" name, reinterpret_cast<const void*>(function)}
// The cast to an untyped pointer drops the signature, so the compiler cannot notice a mismatch. A
// change to a function's parameters or return type has to be made in the script declaration of
// that name too. The null pair closes the table, and new entries go above it.
const InternalCallEntry kNetworkServiceCalls[] = {
    MASTER_CALL("get_ipAddress", MasterServer_GetIPAddress),
    MASTER_CALL("set_ipAddress", MasterServer_SetIPAddress),
    MASTER_CALL("get_port", MasterServer_GetPort),
    MASTER_CALL("set_port", MasterServer_SetPort),
    MASTER_CALL("get_updateRate", MasterServer_GetUpdateRate),
    MASTER_CALL("set_updateRate", MasterServer_SetUpdateRate),
    MASTER_CALL("get_dedicatedServer", MasterServer_GetDedicatedServer),
    MASTER_CALL("set_dedicatedServer", MasterServer_SetDedicatedServer),
    MASTER_CALL("RegisterHost", MasterServer_RegisterHost),
    MASTER_CALL("UnregisterHost", MasterServer_UnregisterHost),
    MASTER_CALL("RequestHostList", MasterServer_RequestHostList),
    MASTER_CALL("PollHostList", MasterServer_PollHostList),
    MASTER_CALL("ClearHostList", MasterServer_ClearHostList),
    PING_CALL(".ctor", Ping_Construct),
    PING_CALL("get_isDone", Ping_GetIsDone),
    PING_CALL("get_time", Ping_GetTime),
    PING_CALL("get_ip", Ping_GetIP),
    PING_CALL("DestroyPing", Ping_Destroy),
    {"TovanEngine.Network::HavePublicAddress", reinterpret_cast<const void*>(Network_HavePublicAddress)},
    {"TovanEngine.Network::Internal_ConnectToGuid", reinterpret_cast<const void*>(Network_ConnectToGuid)},
    {"TovanEngine.NetworkPlayer::Internal_GetLocalIP", reinterpret_cast<const void*>(NetworkPlayer_GetLocalIP)},
    {nullptr, nullptr},
};
#undef MASTER_CALL
#undef PING_CALL
} // namespace

void RegisterNetworkServiceInternalCalls()
{
    RegisterInternalCallBlock(kNetworkServiceCalls);
    // Covers pings that scripts never destroyed: their references are handed over for release at
    // shutdown. A finaliser that runs later finds its record gone, and Ping_Destroy then skips its
    // own release.
    ReleaseScriptHeldRecordsAtShutdown(HeldPingRequests());
}
