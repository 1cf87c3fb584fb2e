/*
 * Runs a mark-and-sweep over a snapshot of the id map, in four timed phases that must keep their
 * order. FindLiveObjects copies the loaded objects into an array, takes out those that are not to
 * be unloaded and marks the roots it can tell from type and flags. CreateObjectMapping then
 * indexes the unmarked rest by instance id, so that MarkObjects can turn references into array
 * positions. DeleteUnmarkedObjects destroys what is still unmarked. The UnusedAssetCollection
 * carries objects, mapping and root list between phases, while the GarbageCollectorState holds the
 * stack of objects still to be traced.
 */
#include "Runtime/Unloading/UnloadUnusedAssets.h"
#include <chrono>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/AssetReference.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Unloading/AssetBundlesInterface.h"

namespace
{
// Hide flag 32 keeps an object loaded.
const uint32_t kHideFlagDontUnloadUnusedAsset = 32;

// A steady clock, so that a change of the system time cannot make a phase end before it began.
uint64_t NowMicroseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The difference is unsigned, so to must not be earlier than from. A span of 2500 microseconds
// gives 2.5.
double Milliseconds(uint64_t from, uint64_t to)
{
    return double(to - from) / 1000.0;
}

// Asset bundles are never unloaded here and their references keep nothing; the class sits in a
// module above this one.
const RTTI* GetAssetBundleType()
{
    // The lookup runs once and its answer is kept, null included. A null equals no object's type,
    // so FindLiveObjects then takes nothing out as a bundle.
    static const RTTI* s_Type = FindTypeByName("AssetBundle");
    return s_Type;
}

// Callers pass an index that is not marked yet, so that each root is listed and traced once.
void MarkRoot(int32_t index, UnusedAssetCollection& collection)
{
    MarkCollectedObject(index, collection, collection.rootList);
}

void FindLiveObjects(UnusedAssetCollection& collection)
{
    InstanceIdMap& map = GetIdMap();
    collection.objects.reserve(map.Size());
    map.ForEach([&](InstanceID, Object* object) {
        // One word holds the type index and the flags; the mask keeps the index out of the bits
        // that the flags are put in.
        uint32_t word = object->GetType()->runtimeTypeIndex & CollectedObject::kTypeIndexMask;
        if (object->IsPersistent())
            word |= CollectedObject::kPersistentBit;
        if ((object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0)
            word |= CollectedObject::kKeepLoadedBit;
        collection.objects.push_back(CollectedObject{object, word});
    });

    const RTTI* gameObjectType = GameObject::GetTypeStatic();
    const RTTI* transformType = Transform::GetTypeStatic();
    const RTTI* behaviourType = MonoBehaviour::GetTypeStatic();
    const RTTI* componentType = Component::GetTypeStatic();
    const RTTI* bundleType = GetAssetBundleType();
    dynamic_array<CollectedObject>& objects = collection.objects;
    for (size_t i = 0; i < objects.size();)
    {
        CollectedObject& entry = objects[i];
        const RTTI* type = entry.object->GetType();
        bool remove = false;
        bool root = false;
        // Scene game objects and transforms leave the collection: they are not unloaded, and
        // references to them need no tracing. A non-persistent behaviour is a root when it sits on
        // a game object or has flag 32; one without a game object, such as a scriptable object
        // made at run time, is an ordinary candidate. That case must come before the component
        // case, which would make it a root regardless. Persistent objects, prefab components
        // included, are roots only with flag 32.
        if (!entry.IsPersistent() && (type == gameObjectType || type == transformType))
            remove = true;
        else if (!entry.IsPersistent() && type == behaviourType)
            root = static_cast<MonoBehaviour*>(entry.object)->GetGameObjectPtr() != nullptr || entry.KeepsLoaded();
        else if (!entry.IsPersistent() && type->IsDerivedFrom(componentType))
            root = true;
        else if (type == bundleType)
            remove = true;
        else
            root = entry.KeepsLoaded();
        if (remove)
        {
            // The last entry fills the gap and i stays, so that the moved entry is examined next.
            // Indices already in the root list stay right, because only entries at i or later
            // move.
            entry = objects.back();
            objects.pop_back();
            continue;
        }
        if (root)
            MarkRoot(int32_t(i), collection);
        ++i;
    }
    // From here on the array must keep its order, as the root list and the mapping refer to
    // objects by index.
    objects.shrink_to_fit();
}

// Roots marked so far are left out: a reference to one finds no index, and the object is not
// queued a second time.
void CreateObjectMapping(UnusedAssetCollection& collection)
{
    collection.mapping.Reserve(collection.objects.size());
    for (size_t i = 0; i < collection.objects.size(); ++i)
        if (!collection.objects[i].IsMarked())
            collection.mapping.Insert(collection.objects[i].object->GetInstanceID(), int32_t(i));
}

void MarkRootIfCandidate(InstanceID id, UnusedAssetCollection& collection)
{
    // The index is negative for an id outside the mapping. The mark is checked as well, because an
    // object may be both a manager and held by a bundle request, or be listed twice.
    int32_t index = FindCollectedObject(id, collection);
    if (index >= 0 && !collection.objects[index].IsMarked())
        MarkRoot(index, collection);
}

// Called back by the managed walk with a batch of objects it reached. Ids that are no unmarked
// candidates are ignored by MarkObjectReachable, so the batch needs no filtering.
void MarkManagedObjects(ScriptingObjectPtr* objects, int count, void* userData)
{
    GarbageCollectorState& state = *static_cast<GarbageCollectorState*>(userData);
    for (int i = 0; i < count; ++i)
        MarkObjectReachable(GetInstanceIDFromScriptingObject(objects[i]), state);
}

void IgnoreWorldChange()
{
}

// Needs a managed state, which holds because TraceMonoBehaviour returns before the coroutine visit
// when there is none.
void TraceFromManagedRoot(ScriptingObjectPtr root, void* userData)
{
    GarbageCollectorState& state = *static_cast<GarbageCollectorState*>(userData);
    ScriptingLivenessFromRoot(root, state.managedState);
}

// With managed references a behaviour keeps its game object, its script, and what its script
// instance and its running coroutines reach in the managed heap; its serialized fields are part
// of that instance. Without them it goes the generic way.
void TraceMonoBehaviour(Object& object, GarbageCollectorState& state)
{
    if (state.managedState == nullptr)
    {
        TraceReferencesGeneric(object, state);
        return;
    }
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    // The game object of a scene behaviour was taken out by FindLiveObjects, so only a persistent
    // behaviour has one to mark.
    if (behaviour.IsPersistent())
        behaviour.MarkGameObjectReachable(state);
    if (behaviour.GetScriptInstanceID() != kInstanceIDNone)
        MarkObjectReachable(behaviour.GetScriptInstanceID(), state);
    if (ScriptingObjectPtr instance = GetScriptingWrapper(&behaviour))
        ScriptingLivenessFromRoot(instance, state.managedState);
    behaviour.VisitCoroutineEnumerators(&TraceFromManagedRoot, &state);
}

void RunMarkingLoop(GarbageCollectorState& state)
{
    UnusedAssetCollection& collection = *state.collection;
    for (;;)
    {
        // Takes the roots from the end of the list: with three roots the positions are 2, 1, 0 and
        // then -1.
        int32_t position = collection.rootsLeft.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (position >= 0)
            TraceObjectReferences(state, collection.rootList[position]);
        // Popped before it is traced, since tracing pushes newly marked objects on the same stack.
        // The stack is drained even when no root was left, because callbacks and static fields may
        // have filled it before the loop.
        while (!state.pendingStack.empty())
        {
            int32_t index = state.pendingStack.back();
            state.pendingStack.pop_back();
            TraceObjectReferences(state, index);
        }
        if (position < 0)
            return;
    }
}

void MarkObjects(UnusedAssetCollection& collection)
{
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        if (Object* manager = GetManagerContext().managers[slot])
            MarkRootIfCandidate(manager->GetInstanceID(), collection);
    // What bundle requests hold stays; without the bundle module only the usual roots are marked.
    dynamic_array<InstanceID> loading(kMemTempAlloc);
    GetAssetBundles().CollectLoadingObjectIDs(loading);
    for (InstanceID id : loading)
        if (id != kInstanceIDNone)
            MarkRootIfCandidate(id, collection);

    // Every entry of the root list must be in place by now, as its size is read once below.
    GarbageCollectorState state(collection);
    if (collection.includeManagedReferences)
        state.managedState = BeginScriptingLivenessCalculation(GetScriptingClassForType(Object::GetTypeStatic()), int32_t(collection.objects.size()),
            &MarkManagedObjects, &state, &IgnoreWorldChange, &IgnoreWorldChange);
    // Objects reported from here on, by the callbacks or by static fields, go on the pending stack
    // and not into the root list, so this count stays right.
    collection.rootsLeft.store(int32_t(collection.rootList.size()), std::memory_order_release);
    GetGlobalCallbacks().collectUnusedAssetRoots.Invoke(state);
    if (state.managedState != nullptr)
        ScriptingLivenessFromStatics(state.managedState);
    RunMarkingLoop(state);
    // Ends only after the loop, because tracing script behaviours uses the managed state.
    if (state.managedState != nullptr)
        EndScriptingLivenessCalculation(state.managedState);
}

// Scriptable objects get their OnDisable before any unused object goes.
void DeleteUnmarkedObjects(const UnusedAssetCollection& collection)
{
    // Ids are collected instead of pointers: an OnDisable may destroy another object of the list,
    // and the lookup by id then finds nothing to call.
    dynamic_array<InstanceID> unused(kMemDynamicArray);
    dynamic_array<InstanceID> behaviours(kMemDynamicArray);
    unused.reserve(collection.objects.size());
    const RTTI* behaviourType = MonoBehaviour::GetTypeStatic();
    for (const CollectedObject& entry : collection.objects)
    {
        if (entry.IsMarked())
            continue;
        unused.push_back(entry.object->GetInstanceID());
        // Goes by type alone, so behaviours on unused prefabs are listed along with scriptable
        // objects.
        if (entry.object->GetType() == behaviourType)
            behaviours.push_back(entry.object->GetInstanceID());
    }
    for (InstanceID id : behaviours)
        if (Object* object = FindObjectInIdMap(id))
            (void)static_cast<MonoBehaviour*>(object)->DisableScriptableObject();
    DeleteObjectsByInstanceID(unused.data(), unused.size());
}
}

void UnloadUnusedAssets(bool includeManagedReferences)
{
    // Tracing consults these types to skip their references, so they must be known before the
    // first collection; later ones find them built.
    if (!AreIgnoredReferenceTypesBuilt())
        BuildIgnoredReferenceTypes();
    const uint64_t start = NowMicroseconds();
    const size_t loadedAtStart = GetIdMap().Size();
    // The managed walk needs a running runtime; without one behaviours are traced by their data.
    UnusedAssetCollection collection(includeManagedReferences && IsScriptingRuntimeInitialized());

    const uint64_t findStart = NowMicroseconds();
    FindLiveObjects(collection);
    const uint64_t findEnd = NowMicroseconds();

    const uint64_t mappingStart = NowMicroseconds();
    CreateObjectMapping(collection);
    const uint64_t mappingEnd = NowMicroseconds();

    const uint64_t markStart = NowMicroseconds();
    MarkObjects(collection);
    const uint64_t markEnd = NowMicroseconds();

    // Compared before anything is deleted, when the size should still be that of the start.
    // Objects that appeared since are not in the snapshot, so the deletion below leaves them
    // loaded.
    if (GetIdMap().Size() != loadedAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    const uint64_t deleteStart = NowMicroseconds();
    DeleteUnmarkedObjects(collection);
    const uint64_t deleteEnd = NowMicroseconds();
    const size_t loadedNow = GetIdMap().Size();
    const uint64_t end = NowMicroseconds();

    // The first number is the drop in the map's size over the whole run: 10 objects at the start
    // and 7 now print 3.
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(loadedAtStart - loadedNow), int(loadedNow));
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        Milliseconds(start, end), Milliseconds(findStart, findEnd), Milliseconds(mappingStart, mappingEnd), Milliseconds(markStart, markEnd),
        Milliseconds(deleteStart, deleteEnd));
}

void InstallUnusedAssetMarking()
{
    SetMarkObjectReachableHook(&MarkObjectReachable);
    // Registered for the exact class, which is what allows TraceMonoBehaviour to cast its object
    // without a check.
    SetExactClassTracer(MonoBehaviour::GetTypeStatic(), &TraceMonoBehaviour);
}
