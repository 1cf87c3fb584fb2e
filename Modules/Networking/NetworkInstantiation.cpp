// Creating a prefab on every peer: the creator allocates an id for each network view of the
// prefab's hierarchy, sends the prefab's asset id, the pose and the ids, and every peer clones the
// prefab and hands the ids to the clone's views in the same walk order. A server accepts a
// client's instantiation only when every id it carries is the client's own.
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/ScriptStateSerializer.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/CloneRemapTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/ResourceManager.h"

using raklite::BitStream;
using raklite::SystemAddress;

namespace
{
// Sends a prefab creation to the other peers and builds the clone, with the same decoder for local
// and remote creation. Instantiate writes the parameters, sends them, then rewinds the stream and
// gives it to InstantiateFromStream, which ReceiveNetworkInstantiate also uses for what arrives.
// SetPrefabAsset must have registered the prefab beforehand, as both directions look it up in the
// maps it fills. A server also passes a client's call on to the others and buffers it for players
// who join later.
const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";
// The component index travels as one byte and this value means the whole object, so only indices 0
// to 254 can name a component.
constexpr int32_t kWholeGameObject = 255;
// The shortest wire form of a view id.
constexpr uint32_t kShortestViewIDBits = 16;

struct InstantiateParameters
{
    int32_t group = 0;
    GUID asset;
    int32_t componentIndex = kWholeGameObject;
    Vector3f position = {0, 0, 0};
    Quaternionf rotation = {0, 0, 0, 1};
    dynamic_array<NetworkViewID> ids{dynamic_array<NetworkViewID>(kMemNetwork)};
};

// One routine for both directions, plain values; false for a short or unwritable message.
bool SerializeParameters(StatePacker& packer, InstantiateParameters& p)
{
    // The group has to stay the first field, because ReceiveNetworkInstantiate reads it alone from
    // the start of the stream before decoding the rest.
    packer.Serialize(p.group);
    for (uint32_t& word : p.asset.data)
    {
        // Each word passes through a signed value and back with its bits unchanged, so the same
        // lines serve reading and writing.
        int32_t value = int32_t(word);
        packer.Serialize(value);
        word = uint32_t(value);
    }
    // The casts through uint8_t keep high indices positive: 200 becomes -56 in a signed char and
    // comes back as 200.
    char component = char(uint8_t(p.componentIndex));
    packer.Serialize(component);
    p.componentIndex = int32_t(uint8_t(component));
    packer.Serialize(p.position, 0.0f);
    packer.Serialize(p.rotation, 0.0f);
    int32_t count = int32_t(p.ids.size());
    packer.Serialize(count);
    if (packer.IsReading())
    {
        // The count is only believed as far as the bits left can carry it.
        if (!packer.IsOk() || count < 0 || uint32_t(count) > packer.Stream().UnreadBits() / kShortestViewIDBits)
            return false;
        // With 40 unread bits the limit is 40 / 16 = 2, so a claimed count of 3 was refused above.
        // The allocation thus stays in proportion to the size of the message.
        p.ids.resize_initialized(size_t(count));
    }
    for (NetworkViewID& id : p.ids)
        packer.Serialize(id);
    // This covers the whole pass, so one id that cannot be written makes Instantiate give up
    // before sending.
    return packer.IsOk();
}

// Counts the network views of the hierarchy into count, or hands them the ids in order, counting
// down; count ends at -1 when the hierarchy has more views than ids.
void AssignViewIDsInHierarchy(Transform& transform, const NetworkViewID* ids, int32_t& count, bool assign, size_t& next)
{
    // The order is an object's own views by component index, then each child's subtree in turn.
    // Counting and assigning must walk alike, since an id is matched to its view by position only.
    GameObject& go = transform.GetGameObject();
    for (size_t i = 0; i < go.GetComponentCount() && count >= 0; ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!component.Is<NetworkView>())
            continue;
        if (!assign)
        {
            ++count;
            continue;
        }
        // With 2 ids and 3 views count goes 2, 1, 0, and the third view sets it to -1, which stops
        // the loops on every level. With 2 ids and 1 view it ends at 1, so the caller sees any
        // mismatch as a value other than 0.
        if (count == 0)
        {
            count = -1;
            return;
        }
        static_cast<NetworkView&>(component).SetViewID(ids[next++]);
        --count;
    }
    for (size_t i = 0; i < transform.GetChildrenCount() && count >= 0; ++i)
        AssignViewIDsInHierarchy(transform.GetChild(i), ids, count, assign, next);
}

// Calls the scripts of an object before those of its children. The component and child counts are
// read again on each round, because a called script may change them.
void SendOnNetworkInstantiate(NetworkManager& manager, Transform& transform, double timestamp, int32_t sender)
{
    GameObject& go = transform.GetGameObject();
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        ScriptingObjectPtr instance = behaviour.GetInstance();
        // A component without a script instance is reported and passed over, so the other scripts
        // still get their message.
        if (instance == nullptr)
        {
            manager.ReportNetworkError("Network instantiated object, %s, has a missing script component attached", go.GetName());
            continue;
        }
        MonoScriptCache* cache = behaviour.GetScriptCache();
        // The table size is checked before the slot is read; a script that does not implement the
        // message has a null entry and is skipped.
        if (cache == nullptr || cache->methods.size() <= size_t(kScriptSlotOnNetworkInstantiate) ||
            cache->methods[kScriptSlotOnNetworkInstantiate] == nullptr)
            continue;
        // The invocation is given the address of this record, so it has to live until Invoke has
        // returned.
        NetworkMessageInfoRecord info = {timestamp, sender, {0, 0, 0}};
        ScriptingInvocation invocation(cache->methods[kScriptSlotOnNetworkInstantiate]);
        invocation.target = instance;
        invocation.logObject = behaviour.GetInstanceID();
        invocation.logExceptions = true;
        invocation.Arguments().AddStruct(&info);
        // The exception lands in this local and goes no further, so a script that throws does not
        // keep the others from being called.
        ScriptingExceptionPtr exception = nullptr;
        (void)invocation.Invoke(&exception);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        SendOnNetworkInstantiate(manager, transform.GetChild(i), timestamp, sender);
}

// The prefab, read from its file when it is not loaded yet. The scripts and assets the resource
// table records for it are read first, as a resource load does: a behaviour read before its
// script cannot find the script (nothing may be dereferenced while a file is being read).
GameObject* ResolvePrefab(const PPtr<GameObject>& reference)
{
    const InstanceID id = reference.GetInstanceID();
    if (id != kInstanceIDNone && FindObjectInIdMap(id) == nullptr)
        if (ResourceManager* resources = GetResourceManagerPtr())
            resources->PreloadDependencies(id);
    return reference.Get();
}

// The clone is a game object or a component, depending on what was instantiated. Null means there
// is no hierarchy to walk, and the caller then skips both the ids and the script messages.
Transform* RootTransformOf(Object& object)
{
    if (GameObject* go = dynamic_cast<GameObject*>(&object))
        return go->QueryTransform();
    if (Component* component = dynamic_cast<Component*>(&object))
        return component->GetGameObjectPtr() != nullptr ? component->GetGameObjectPtr()->QueryTransform() : nullptr;
    return nullptr;
}
} // namespace

void NetworkManager::SetPrefabAsset(const GUID& asset, GameObject& prefab)
{
    // Receivers search by asset id and the creator by instance id, so the two maps have to be
    // filled together.
    m_AssetToPrefab[asset] = PPtr<GameObject>(&prefab);
    m_PrefabToAsset[prefab.GetInstanceID()] = asset;
}

// Returns this peer's own clone, or null with a report. The call is sent before the local clone is
// made, and a client does not wait for the server's answer.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group)
{
    if (m_PeerType == kDisconnected)
    {
        ReportNetworkError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    // A component may be passed in place of its game object. It is remembered so that the clone
    // returned is the matching component.
    GameObject* go = dynamic_cast<GameObject*>(&prefab);
    Component* component = dynamic_cast<Component*>(&prefab);
    if (go == nullptr && component != nullptr)
        go = component->GetGameObjectPtr();
    if (go == nullptr)
    {
        ReportNetworkError("The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // The search uses the game object's instance id even when a component was passed, since only
    // game objects are registered.
    const auto asset = m_PrefabToAsset.find(go->GetInstanceID());
    if (asset == m_PrefabToAsset.end())
    {
        ReportNetworkError("The object %s must be a prefab in the project view.", prefab.GetName());
        return nullptr;
    }
    InstantiateParameters parameters;
    parameters.group = group;
    parameters.asset = asset->second;
    parameters.componentIndex = component != nullptr ? go->GetComponentIndex(component) : kWholeGameObject;
    parameters.position = position;
    parameters.rotation = rotation;
    // The first walk only counts views, so it needs no ids and its position argument goes unused.
    // One id is then allocated per view, in the order the second walk will hand them out.
    int32_t count = 0;
    size_t unused = 0;
    if (Transform* root = go->QueryTransform())
        AssignViewIDsInHierarchy(*root, nullptr, count, false, unused);
    for (int32_t i = 0; i < count; ++i)
        parameters.ids.push_back(AllocateViewID());

    BitStream stream;
    StatePacker writer(stream, false);
    if (!SerializeParameters(writer, parameters))
    {
        ReportNetworkError("Failed Network.Instantiate because its view ids cannot be sent.");
        return nullptr;
    }
    // The time is in milliseconds and scripts get seconds, so 12500 becomes 12.5. One value serves
    // both the message and the local clone, so all peers see the same creation time.
    const uint64_t now = raklite::GetTime();
    if (IsServer())
    {
        // The empty address excludes nobody, so all connected clients in the group are addressed.
        // A client instead sends to the server alone, which passes the call on.
        SendRPCToAllExcept(kNetworkInstantiate, stream, SystemAddress(), true, now, group);
        LogNetworkInfo("Sent RPC call '%s' to all connected clients\n", kNetworkInstantiate);
        (void)AddRPCToBuffer(kNetworkInstantiate, m_PlayerIndex, parameters.ids.empty() ? NetworkViewID() : parameters.ids[0], group, stream);
    }
    else if (m_UseProxy && MaySendToPlayer(m_ServerAddress, group))
    {
        LogNetworkFull("Performing proxied RPC '%s' to server %s", kNetworkInstantiate, m_ServerAddress.ToString().c_str());
        if (!SendRPCViaProxy(kNetworkInstantiate, stream, kNetMsgToServerViaProxy, m_ServerAddress, true, now))
            ReportNetworkError("Couldn't send proxied RPC function '%s' to proxy server\n", kNetworkInstantiate);
    }
    else if (!SendRPCTo(kNetworkInstantiate, stream, m_ServerAddress, true, now))
        ReportNetworkError("Couldn't send RPC function '%s' to server\n", kNetworkInstantiate);
    // The local clone is decoded from the same bytes that were sent, so the stream has to be
    // rewound to the group first.
    stream.SetReadOffset(0);
    return InstantiateFromStream(stream, m_PlayerIndex, double(now) / 1000.0);
}

// The stream must stand at the group field. All checks on the message and the prefab come before
// cloning, so a failed one leaves no object behind.
Object* NetworkManager::InstantiateFromStream(BitStream& stream, int32_t sender, double timestamp)
{
    InstantiateParameters parameters;
    StatePacker reader(stream, true);
    if (!SerializeParameters(reader, parameters))
    {
        ReportNetworkError("Network.Instantiate message is malformed");
        return nullptr;
    }
    const auto asset = m_AssetToPrefab.find(parameters.asset);
    if (asset == m_AssetToPrefab.end())
    {
        ReportNetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = ResolvePrefab(asset->second);
    if (prefab == nullptr)
    {
        ReportNetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (parameters.componentIndex != kWholeGameObject)
    {
        // The index comes from the message and the local prefab may have fewer components: with 3
        // of them, 0 to 2 pass and 3 is refused before it is used.
        if (size_t(parameters.componentIndex) >= prefab->GetComponentCount())
        {
            ReportNetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(size_t(parameters.componentIndex));
    }
    CloneRemapTable table;
    Object* clone = CloneAndName(*source, table);
    if (clone == nullptr)
        return nullptr;
    Transform* root = RootTransformOf(*clone);
    if (root != nullptr)
    {
        int32_t left = int32_t(parameters.ids.size());
        size_t next = 0;
        // The ids are handed out after cloning but before the clones awake, so code that runs on
        // waking finds its views already numbered.
        AssignViewIDsInHierarchy(*root, parameters.ids.data(), left, true, next);
        // Both leftover ids and views without one are reported, but the clone is kept and still
        // woken and placed.
        if (left != 0)
            ReportNetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    }
    AwakeClonesAndPlace(clone, table, parameters.position, parameters.rotation);
    // Scripts are told last, when the clone is awake, in position and has its ids.
    if (root != nullptr)
        SendOnNetworkInstantiate(*this, *root, timestamp, sender);
    return clone;
}

// The peer calls this without an object, so the manager comes through userData. The order is group
// filter, check of the ids or the sender, local clone, and then the server's relay, so a refused
// call is never passed on.
void NetworkManager::ReceiveNetworkInstantiate(const raklite::RPCParameters& call)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(call.userData);
    // Bits are rounded up to whole bytes: 20 bits need (20 + 7) / 8 = 3 bytes. Truncate then cuts
    // off the 4 padding bits so that they do not count as unread data.
    BitStream stream(call.input, (call.numberOfBitsOfData + 7u) / 8u);
    stream.Truncate(call.numberOfBitsOfData);
    uint32_t group = 0;
    if (!stream.ReadU32(group))
    {
        manager.ReportNetworkError("Network.Instantiate message is malformed");
        return;
    }
    if (!manager.MayReceiveFromPlayer(call.sender, int32_t(group)))
    {
        manager.LogNetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    const int32_t sender = manager.GetIndexFromSystemAddress(call.sender);
    if (manager.IsServer())
    {
        // Every id must be the sender's: a client may not create views under ids others own.
        stream.SetReadOffset(0);
        // This decoding serves only the ownership check and is thrown away; InstantiateFromStream
        // decodes the message again. One foreign id refuses the whole call before any object
        // exists.
        InstantiateParameters parameters;
        StatePacker reader(stream, true);
        if (!SerializeParameters(reader, parameters))
        {
            manager.ReportNetworkError("Network.Instantiate message is malformed");
            return;
        }
        for (const NetworkViewID& id : parameters.ids)
            if (manager.FindOwner(id) != sender || id.m_Type != 0)
            {
                manager.ReportNetworkError("Network.Instantiate from %s refused: view id %s is not the sender's", call.sender.ToString().c_str(),
                                           id.ToString().c_str());
                return;
            }
    }
    else if (call.sender != manager.m_ServerAddress && !manager.IsFromProxy(call.sender))
    {
        manager.ReportNetworkError("Network.Instantiate from %s ignored: it is only taken from the server", call.sender.ToString().c_str());
        return;
    }
    // The server has read the stream to its end by now and a client only the group, so both start
    // over.
    stream.SetReadOffset(0);
    (void)manager.InstantiateFromStream(stream, sender, double(call.remoteTimestamp) / 1000.0);
    // Building the clone used up the stream again; the relay and the buffer need the message from
    // its start.
    stream.SetReadOffset(0);
    manager.LogNetworkFull("Relay RPC - name: %s - mode %d - sender %s", kNetworkInstantiate, 2, call.sender.ToString().c_str());
    if (manager.IsServer())
    {
        // The creator is left out because it made its clone when it sent the call. The original
        // timestamp is kept, so the other clients see the creator's time and not that of the
        // relay.
        manager.SendRPCToAllExcept(kNetworkInstantiate, stream, call.sender, true, call.remoteTimestamp, int32_t(group));
        (void)manager.AddRPCToBuffer(kNetworkInstantiate, sender, NetworkViewID(), int32_t(group), stream);
    }
}
