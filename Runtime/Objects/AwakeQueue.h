#pragma once
// Objects that come into existence together are awakened in a fixed order of kinds (game
// managers, game objects, transforms, textures, ... script behaviours last), not in the order in
// which they were read or created. Each class names its kind's list in its registration
// (AwakeQueueList, RTTI.h).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/RTTI.h"

class Object;
struct RTTI;

struct AwakeQueueItem
{
    Object* object;
    InstanceID instanceID;
    const RTTI* type;
};

class AwakeQueue
{
public:
    static const int kListCount = kAwakeQueueListCount;

    AwakeQueue() { Init(kMemTempAlloc); }
    void Init(MemLabelIdentifier label);
    void Reserve(size_t n);
    void Add(Object* object);
    bool Contains(const Object* object) const;
    static int GetListIndex(const RTTI* type);

    // Caches each object's type index and enters it in the id map, under the object mutex. An
    // object whose id another object holds is refused: it is destroyed and leaves the queue.
    void RegisterInstanceIds();

    // Repairs what was read before anything is awakened: game objects first (their component
    // lists), then transforms (their links), then every other object.
    void CheckConsistencyInKindOrder();
    // Loaded objects: each list sorted by instance id, awakened with load mode 3.
    void AwakeAll();
    void AwakeList(int list, AwakeFromLoadMode mode);
    // Activation and instantiation: lists in the order of adding, scripts by execution order.
    void AwakeAllInExecutionOrder(AwakeFromLoadMode mode, bool checkConsistency);

    void CollectInstanceIds(dynamic_array<InstanceID>& ids) const;
    void ClearList(int list);
    void Clear();
    const dynamic_array<AwakeQueueItem>& GetList(int list) const { return m_Lists[list]; }

private:
    void CheckConsistencyOfList(int list);

    dynamic_array<AwakeQueueItem> m_Lists[kListCount];
};
