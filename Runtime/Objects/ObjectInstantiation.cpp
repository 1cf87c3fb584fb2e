/*
 * Copies an object, together with whatever the collection step gathers for it, into new objects in
 * the scene. Each entry point runs the same stages over one CloneRemapTable: empty clones are
 * produced, data is copied and references remapped, the root is renamed, and the clones are
 * awakened. The table of source and clone ids is the only state passed between stages, so a single
 * table must serve one operation from start to end. The variants differ in whether there is a
 * parent and in how the root is placed.
 */
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/CloneRemapTable.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Internal/CloneProduction.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Transfer/MemoryCacheWriter.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
// No transfer tests these bits; they mark data that belongs to a copy made by instantiation.
const TransferInstructionFlags kCopiedByInstantiation = 0x80;
const TransferInstructionFlags kReadIntoInstantiatedCopy = 0x10000000;

// Looks among loaded objects first and turns to the persistent manager only on a miss, so a source
// that is not in memory can still be copied.
Object* ResolveObject(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    if (Object* object = FindObjectInIdMap(id))
        return object;
    return ReadObjectFromPersistentManager(id);
}

// Game objects and plain Transforms are complete from the collection step; their stored data
// would only repeat (or break) the copied links.
bool IsBuiltByCollection(const Object& source)
{
    // The comparison is for the exact type, not for derivation: a RectTransform fails it and
    // therefore has its data copied through memory like other components.
    const RTTI* type = source.GetType();
    return type == GameObject::GetTypeStatic() || type == Transform::GetTypeStatic();
}

// Streams the source into memory and reads the same bytes back into the clone, so the copy covers
// exactly what the class transfers.
void CopyObjectThroughMemory(Object& source, Object& clone, MemoryCacheWriter& memory, RemapPPtrTransfer& remap)
{
    StreamedBinaryWrite write(kIgnoreHierarchyLinks);
    write.GetCachedWriter().InitWrite(memory);
    source.TransferStreamedWrite(write);
    if (!write.GetCachedWriter().CompleteWriting())
        ErrorStringObject("Error while copying object data.", source.GetInstanceID());
    uint64_t size = memory.GetFileLength();

    MemoryCacheReader reader(memory.GetBlocks(), int32_t(size), MemoryCacheWriter::kCacheSize);
    StreamedBinaryRead read(kIgnoreHierarchyLinks | kCopiedByInstantiation | kReadIntoInstantiatedCopy, clone.GetMemoryLabel());
    read.GetCachedReader().InitRead(reader, 0, size);
    clone.TransferStreamedRead(read);
    read.GetCachedReader().End();

    // Must follow the read, which fills the clone's references with the ids stored by the source;
    // this pass puts them through the remap table.
    clone.TransferRemapPPtr(remap);
}

// Accepts null so that callers can run it before their own null check. A root named "Cube" becomes
// "Cube(Clone)"; the other clones keep their names.
void AppendCloneSuffix(Object* clone)
{
    if (clone == nullptr)
        return;
    core::string name(clone->GetName());
    name += "(Clone)";
    clone->SetName(name.c_str());
}

void PlaceInWorld(Object* result, const Vector3f& position, const Quaternionf& rotation)
{
    if (Transform* transform = GetTransformOfObject(result))
    {
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
}

void TellParentOfNewChild(Transform& parent)
{
    MessageData data;
    parent.SendMessageAny(kOnTransformChildrenChanged, data);
}
}

Object* CloneWithRemapTable(Object& source, Transform* newParent, CloneRemapTable& table)
{
    if (ProduceEmptyClones(source, newParent, table) != kClonesProduced)
        return nullptr;

    MemoryCacheWriter memory(kMemTempAlloc);
    CloneRemapFunctor functor(table);
    RemapPPtrTransfer remap(kIgnoreHierarchyLinks | kCopiedByInstantiation, true);
    remap.SetGenerateIDFunctor(&functor);
    // All clones already exist at this point, so a reference to an object later in the table can
    // be remapped as well as one to an earlier object.
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* original = ResolveObject(table[i].source);
        if (original == nullptr || IsBuiltByCollection(*original))
            continue;
        if (Object* clone = FindObjectInIdMap(table[i].clone))
            CopyObjectThroughMemory(*original, *clone, memory, remap);
    }
    // The result corresponds to the source itself: cloning a component returns the component's
    // clone, not its game object.
    return FindObjectInIdMap(table.FindClone(source.GetInstanceID()));
}

// Takes the result by reference because awakening can replace it; callers must go on with the
// updated pointer.
void AwakeClones(Object*& result, CloneRemapTable& table)
{
    AwakeQueue queue;
    queue.Init(kMemTempAlloc);
    queue.Reserve(table.size());
    // The owner is fetched before awakening, since the Transform in result may no longer be the
    // current one afterwards.
    GameObject* owner = nullptr;
    if (result != nullptr && result->Is<Transform>())
        owner = static_cast<Transform*>(result)->GetGameObjectPtr();
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* clone = FindObjectInIdMap(table[i].clone);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(clone);
    }
    // Runs once every clone is queued, so the order of awakening comes from the queue and not from
    // the table.
    queue.AwakeAllInExecutionOrder(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
    // Awakening may have put another Transform in place of the copied one.
    if (owner != nullptr)
        result = owner->QueryTransform();
}

// Gives the clone the source's world pose under its own parent. With unrotated, unscaled parents,
// a source at world x = 5 cloned under a parent at x = 2 ends with local x = 3. Does nothing if
// either object has no Transform.
void MatchWorldPose(Object& source, Object& clone)
{
    Transform* from = GetTransformOfObject(&source);
    Transform* to = GetTransformOfObject(&clone);
    if (from == nullptr || to == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    Matrix3x3f scale;
    from->GetPositionAndRotation(position, rotation);
    from->GetWorldScale3x3(scale);
    // A rectangle's place is its pivot's world position and its size; the clone's anchored
    // position and size delta are moved so that both match under the clone's parent.
    const bool rect = from->GetType() == RectTransform::GetTypeStatic() && to->Is<RectTransform>();
    Vector3f pivot;
    Vector2f rectSize;
    if (rect)
        static_cast<RectTransform*>(from)->CaptureLayoutForReparent(pivot, rectSize);
    to->EnsureHierarchy();
    TransformAccess access = to->GetTransformAccess();
    access.hierarchy->SetWorldPositionRotationAndScale(int32_t(access.index), position, rotation, scale);
    // The pose was written straight into the hierarchy, so the Transform's serialized values and
    // the change dispatch have to be brought up to date separately.
    to->SyncSerializedTRS();
    TransformChangeDispatch::Get().QueueHierarchy(access.hierarchy);
    if (rect)
        static_cast<RectTransform*>(to)->RestoreLayoutAfterReparent(pivot, rectSize, false);
}

Object* CloneSingle(Object& source)
{
    CloneRemapTable table;
    Object* clone = CloneWithRemapTable(source, nullptr, table);
    AppendCloneSuffix(clone);
    if (clone != nullptr)
        AwakeClones(clone, table);
    return clone;
}

Object* CloneSingleWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    CloneRemapTable table;
    Object* clone = CloneWithRemapTable(source, &parent, table);
    AppendCloneSuffix(clone);
    if (clone == nullptr)
        return nullptr;
    // Without this step the clone keeps the local values copied from the source, now relative to
    // the new parent.
    if (worldPositionStays)
        MatchWorldPose(source, *clone);
    AwakeClones(clone, table);
    TellParentOfNewChild(parent);
    return clone;
}

Object* InstantiateSingle(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* clone = CloneWithRemapTable(source, nullptr, table);
    AppendCloneSuffix(clone);
    if (clone == nullptr)
        return nullptr;
    AwakeClones(clone, table);
    // Placement follows awakening so that it acts on the Transform that finally belongs to the
    // clone.
    PlaceInWorld(clone, position, rotation);
    return clone;
}

Object* InstantiateSingleWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* parentObject = parent.GetGameObjectPtr();
    // A parent under destruction is refused before anything is cloned; the copy then becomes a
    // root object at the same pose, and the parent gets no message.
    if (parentObject != nullptr && parentObject->IsDestroying())
    {
        ErrorStringObject("Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.",
                          parentObject->GetInstanceID());
        return InstantiateSingle(source, position, rotation);
    }
    CloneRemapTable table;
    Object* clone = CloneWithRemapTable(source, &parent, table);
    AppendCloneSuffix(clone);
    if (clone == nullptr)
        return nullptr;
    AwakeClones(clone, table);
    PlaceInWorld(clone, position, rotation);
    TellParentOfNewChild(parent);
    return clone;
}

// First half of a split instantiation: the clones are filled and named but not yet awakened. The
// caller keeps the table and hands it to AwakeClonesAndPlace to finish.
Object* CloneAndName(Object& source, CloneRemapTable& table)
{
    Object* clone = CloneWithRemapTable(source, nullptr, table);
    AppendCloneSuffix(clone);
    return clone;
}

void AwakeClonesAndPlace(Object*& result, CloneRemapTable& table, const Vector3f& position, const Quaternionf& rotation)
{
    AwakeClones(result, table);
    PlaceInWorld(result, position, rotation);
}
