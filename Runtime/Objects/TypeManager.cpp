// The registry's hash maps are sparsehash dense_hash_maps, which need exceptions: this one
// translation unit is compiled with them and exposes an exception-free interface.
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/Internal/IntegerHash.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include <sparsehash/dense_hash_map>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// Keeps the registry of engine types and numbers the object types. RegisterType copies a
// descriptor into its record and enters that in maps by ID and by name. AssignRuntimeTypeIndices
// then builds a forest from the base pointers and numbers it so that a type and those derived from
// it fill one range of s_RuntimeTypeArray, which FindAllDerivedTypes reads; it has to run after
// registration and before such queries. Create and Destroy bracket all of this.
struct PersistentIDHash
{
    size_t operator()(int32_t id) const { return HashInteger32(uint32_t(id)); }
};

// 32-bit FNV-1a over the name's bytes.
struct ClassNameHash
{
    size_t operator()(const char* name) const { return HashFNV1a32(name); }
};

// The map also calls this with its empty key, which is null here, so null has to be handled before
// strcmp.
struct ClassNameEqual
{
    bool operator()(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        return strcmp(a, b) == 0;
    }
};

typedef std::pair<const int32_t, const RTTI*> IdPair;
typedef std::pair<const char* const, const RTTI*> NamePair;
typedef google::dense_hash_map<int32_t, const RTTI*, PersistentIDHash, std::equal_to<int32_t>, stl_allocator<IdPair, kMemPermanent>> IdMap;
typedef google::dense_hash_map<const char*, const RTTI*, ClassNameHash, ClassNameEqual, stl_allocator<NamePair, kMemPermanent>> NameMap;
// Ordered, unlike the hash maps, so the initialize callbacks run in rising ID order.
typedef std::map<int32_t, ClassCallbacks, std::less<int32_t>, stl_allocator<std::pair<const int32_t, ClassCallbacks>, kMemPermanent>> CallbackMap;

bool FoldedEqual(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = ToLowerAscii(*a), y = ToLowerAscii(*b);
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

TypeManager* s_TypeManager = nullptr;
RuntimeTypeArray s_RuntimeTypeArray;
}

struct TypeManager::Maps
{
    Maps(): idMap(32), nameMap(32), placeholderMap(32)
    {
        // dense_hash_map needs its empty key set before the first insertion, and that key can't be
        // stored: no type may have the ID -1 or be entered under a null name.
        idMap.set_empty_key(-1);
        placeholderMap.set_empty_key(-1);
        nameMap.set_empty_key(nullptr);
    }
    // Only placeholders are deleted, because FindOrCreateTypeByPersistentID allocates them. The
    // records in idMap come from the callers.
    ~Maps()
    {
        for (IdMap::iterator it = placeholderMap.begin(); it != placeholderMap.end(); ++it)
            TOVAN_DELETE(const_cast<RTTI*>(it->second), kMemBaseObject);
    }
    IdMap idMap;
    NameMap nameMap;
    IdMap placeholderMap;
    CallbackMap callbacks;
    Mutex placeholderLock;
};

RuntimeTypeArray& GetRuntimeTypeArray()
{
    return s_RuntimeTypeArray;
}

// Attributes are matched by the address of their type; the first match wins and bases are not
// searched.
const void* FindTypeAttribute(const RTTI* type, const RTTI* attributeType)
{
    if (type == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < type->attributeCount; ++i)
        if (type->attributes[i].attributeType == attributeType)
            return type->attributes[i].value;
    return nullptr;
}

TypeManager::TypeManager() : m_Maps(nullptr)
{
    try
    {
        m_Maps = TOVAN_NEW(Maps, kMemBaseObject)();
    }
    catch (...)
    {
        m_Maps = nullptr;
    }
}

TypeManager::~TypeManager()
{
    try
    {
        TOVAN_DELETE(m_Maps, kMemBaseObject);
    }
    catch (...)
    {
    }
}

// The safe read converts stored type ids through the registry while it exists.
static const RTTI* LookupStoredTypeId(int32_t persistentTypeID)
{
    return s_TypeManager != nullptr ? s_TypeManager->FindTypeByPersistentID(persistentTypeID) : nullptr;
}

void TypeManager::Create()
{
    if (s_TypeManager != nullptr)
        return;
    s_RuntimeTypeArray.count = 0;
    s_TypeManager = TOVAN_NEW(TypeManager, kMemBaseObject)();
    SetStoredTypeIdLookup(&LookupStoredTypeId);
}

void TypeManager::Destroy()
{
    // Unhooked first, so that no stored ID is looked up in a manager that is being deleted.
    SetStoredTypeIdLookup(nullptr);
    s_RuntimeTypeArray.count = 0;
    TOVAN_DELETE(s_TypeManager, kMemBaseObject);
    s_TypeManager = nullptr;
}

TypeManager* TypeManager::Get()
{
    return s_TypeManager;
}

// The maps keep pointers to d.type and to the class name, not copies, so both must live as long as
// the manager.
void TypeManager::RegisterType(const TypeRegistrationDescriptor& d)
{
    try
    {
        IdMap::iterator existing = m_Maps->idMap.find(d.init.persistentTypeID);
        if (existing != m_Maps->idMap.end())
        {
            core::string message = FormatString("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                d.init.persistentTypeID, d.init.className, existing->second->className);
            LogMessage(message.c_str(), 0, "", __LINE__, kLogError | kLogFatal | kLogOutOfMemory);
        }
        *d.type = d.init;
        m_Maps->idMap[d.init.persistentTypeID] = d.type;
        if (d.callbacks.initialize || d.callbacks.postInitialize || d.callbacks.cleanup)
            m_Maps->callbacks[d.init.persistentTypeID] = d.callbacks;
        // Non-object types can be found by ID only.
        if (!d.init.isNonObjectType)
            m_Maps->nameMap[d.init.className] = d.type;
    }
    catch (...)
    {
        ErrorString("Could not register a type: out of memory");
    }
}

static void RegisterBareType(TypeManager& manager, int32_t id, RTTI* record, const char* name, const char* ns, int32_t size, bool nonObject)
{
    TypeRegistrationDescriptor d = {};
    d.init.className = name;
    d.init.classNamespace = ns ? ns : "";
    d.init.persistentTypeID = id;
    d.init.size = size;
    d.init.runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
    d.init.isNonObjectType = nonObject;
    d.type = record;
    manager.RegisterType(d);
}

void TypeManager::RegisterNonObjectType(int32_t id, RTTI* record, const char* name, const char* ns)
{
    RegisterBareType(*this, id, record, name, ns, -1, true);
}

// Treated as an object type: it can be found by name and, having no base, becomes a root when
// indices are assigned.
void TypeManager::RegisterPseudoType(int32_t id, RTTI* record, const char* name, const char* ns)
{
    RegisterBareType(*this, id, record, name, ns, 0, false);
}

// IMPLEMENT_OBJECT_CLASS places a pointer to each class's descriptor in this section; the linker
// provides its bounds.
extern "C" const TypeRegistrationDescriptor* const __start_tovan_type_registrations[] __attribute__((weak));
extern "C" const TypeRegistrationDescriptor* const __stop_tovan_type_registrations[] __attribute__((weak));

void TypeManager::RegisterAllLinkedClasses()
{
    // The bounds are weak symbols: their address is null when no descriptor was linked in.
    if (__start_tovan_type_registrations == nullptr)
        return;
    for (const TypeRegistrationDescriptor* const* it = __start_tovan_type_registrations; it != __stop_tovan_type_registrations; ++it)
        if (*it != nullptr)
            RegisterType(**it);
}

namespace
{
// Links are positions in the node vector, as pointers would break when it grows; -1 ends a list.
struct ForestNode
{
    RTTI* record;
    int32_t firstChild;
    int32_t nextSibling;
};

// While the forest is built, a record's index field holds its node position.
int32_t AddToForest(std::vector<ForestNode>& nodes, RTTI* record)
{
    if (record->runtimeTypeIndex != kRuntimeTypeIndexUnassigned)
        return int32_t(record->runtimeTypeIndex);
    int32_t baseNode = -1;
    // The base is added first, so there is a node to hang this one on whatever order the types
    // come in.
    if (record->base != nullptr)
        baseNode = AddToForest(nodes, const_cast<RTTI*>(record->base));
    int32_t self = int32_t(nodes.size());
    nodes.push_back(ForestNode{record, -1, -1});
    record->runtimeTypeIndex = uint32_t(self);
    if (baseNode >= 0)
    {
        // Siblings are kept sorted by class name, not in hash map order. With Camera and Light in
        // place, Collider passes Camera, stops at Light and goes in between. link is taken after
        // push_back, which may move the nodes.
        int32_t* link = &nodes[size_t(baseNode)].firstChild;
        while (*link >= 0 && strcmp(nodes[size_t(*link)].record->className, record->className) < 0)
            link = &nodes[size_t(*link)].nextSibling;
        nodes[size_t(self)].nextSibling = *link;
        *link = self;
    }
    return self;
}

// Numbers a subtree in pre-order without recursion (class hierarchies can be deep).
void NumberSubtree(std::vector<ForestNode>& nodes, int32_t root, uint32_t& counter)
{
    std::vector<int32_t> stack;
    std::vector<int32_t> order;
    stack.push_back(root);
    while (!stack.empty())
    {
        int32_t n = stack.back();
        stack.pop_back();
        // With A and B below Object and A1 below A, a counter from 0 gives Object 0, A 1, A1 2, B
        // 3. The counts set below are 4, 2, 1 and 1.
        nodes[size_t(n)].record->runtimeTypeIndex = counter++;
        order.push_back(n);
        // Push children in reverse so the first sibling is numbered first.
        std::vector<int32_t> children;
        for (int32_t c = nodes[size_t(n)].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling)
            children.push_back(c);
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back(children[i]);
    }
    // Descendant counts: in pre-order, a node's subtree ends where the next index not below it begins.
    for (size_t i = order.size(); i-- > 0;)
    {
        // Going backwards through the pre-order reaches derived types before their base, so their
        // counts are ready to be added. A count includes the type itself.
        ForestNode& node = nodes[size_t(order[i])];
        uint32_t count = 1;
        for (int32_t c = node.firstChild; c >= 0; c = nodes[size_t(c)].nextSibling)
            count += nodes[size_t(c)].record->descendantCount;
        node.record->descendantCount = count;
    }
}
}

bool TypeManager::AssignRuntimeTypeIndices()
{
    try
    {
        std::vector<ForestNode> nodes;
        // Clears numbers from an earlier run, since AddToForest takes a set index to mean that the
        // type is already in the forest.
        for (IdMap::iterator it = m_Maps->idMap.begin(); it != m_Maps->idMap.end(); ++it)
        {
            RTTI* r = const_cast<RTTI*>(it->second);
            r->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
            r->descendantCount = 0;
        }
        // The type with ID 0 goes in first, so its tree comes first in the numbering whatever the
        // order of the hash map.
        const RTTI* object = FindTypeByPersistentID(0);
        if (object != nullptr && !object->isNonObjectType)
            AddToForest(nodes, const_cast<RTTI*>(object));
        for (IdMap::iterator it = m_Maps->idMap.begin(); it != m_Maps->idMap.end(); ++it)
            if (!it->second->isNonObjectType)
                AddToForest(nodes, const_cast<RTTI*>(it->second));

        // Until here the field held node positions; it is cleared so that the loop below can tell
        // which roots are still to be numbered.
        for (ForestNode& n : nodes)
            n.record->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;

        // Checked before the numbering, because the array filled below has room for that many
        // entries only.
        if (nodes.size() > kMaxRuntimeTypeIndexCount)
        {
            ErrorStringFormat("Too many engine classes (%d): at most %d can have a type index", int(nodes.size()), int(kMaxRuntimeTypeIndexCount));
            return false;
        }

        uint32_t counter = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            ForestNode& n = nodes[i];
            // Types with a base are reached from it. The counter runs on from tree to tree, so
            // ranges don't overlap.
            bool isRoot = n.record->base == nullptr;
            if (isRoot && n.record->runtimeTypeIndex == kRuntimeTypeIndexUnassigned)
                NumberSubtree(nodes, int32_t(i), counter);
        }
        s_RuntimeTypeArray.count = int32_t(counter);
        for (uint32_t i = 0; i < kMaxRuntimeTypeIndexCount; ++i)
            s_RuntimeTypeArray.types[i] = nullptr;
        for (ForestNode& n : nodes)
            s_RuntimeTypeArray.types[n.record->runtimeTypeIndex] = n.record;
        return true;
    }
    catch (...)
    {
        ErrorString("Could not assign type indices: out of memory");
        return false;
    }
}

void TypeManager::InitializeAllClasses()
{
    for (auto& entry : m_Maps->callbacks)
        if (entry.second.initialize)
            entry.second.initialize();
}

void TypeManager::PostInitializeAllClasses()
{
    for (auto& entry : m_Maps->callbacks)
        if (entry.second.postInitialize)
            entry.second.postInitialize();
}

// Runs in falling ID order, the reverse of initialization.
void TypeManager::CleanupAllClasses()
{
    for (auto it = m_Maps->callbacks.rbegin(); it != m_Maps->callbacks.rend(); ++it)
        if (it->second.cleanup)
            it->second.cleanup();
}

const RTTI* TypeManager::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        NameMap::const_iterator it = m_Maps->nameMap.find(name);
        return it == m_Maps->nameMap.end() ? nullptr : it->second;
    }
    // Walks the map, as the hash is of the exact spelling. If names differ only in case, the
    // table's order decides which is returned.
    for (NameMap::const_iterator it = m_Maps->nameMap.begin(); it != m_Maps->nameMap.end(); ++it)
        if (FoldedEqual(it->first, name))
            return it->second;
    return nullptr;
}

const RTTI* TypeManager::FindTypeByPersistentID(int32_t id) const
{
    IdMap::const_iterator it = m_Maps->idMap.find(id);
    return it == m_Maps->idMap.end() ? nullptr : it->second;
}

// Gives one placeholder per ID, the same pointer on later calls. Registered types are not
// consulted here. Returns null when memory runs out.
const RTTI* TypeManager::FindOrCreateTypeByPersistentID(int32_t id)
{
    Mutex::AutoLock lock(m_Maps->placeholderLock);
    try
    {
        IdMap::iterator it = m_Maps->placeholderMap.find(id);
        if (it != m_Maps->placeholderMap.end())
            return it->second;
        RTTI* record = TOVAN_NEW(RTTI, kMemBaseObject)();
        *record = RTTI{};
        record->className = "[UNREGISTERED]";
        record->classNamespace = "";
        record->persistentTypeID = id;
        record->size = -1;
        record->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
        m_Maps->placeholderMap[id] = record;
        return record;
    }
    catch (...)
    {
        return nullptr;
    }
}

// Appends to list without clearing it, and includes base itself unless it is abstract and
// skipAbstract is set.
void TypeManager::FindAllDerivedTypes(const RTTI* base, dynamic_array<const RTTI*, 16>& list, bool skipAbstract) const
{
    // A count of 0 means that the type was not numbered, as a numbered one counts at least itself.
    if (base == nullptr || base->descendantCount == 0)
        return;
    list.reserve(list.size() + base->descendantCount);
    // For index 1 and a count of 2 this reads entries 1 and 2: pre-order keeps the derived types
    // right behind their base.
    for (uint32_t i = base->runtimeTypeIndex; i < base->runtimeTypeIndex + base->descendantCount; ++i)
    {
        const RTTI* t = s_RuntimeTypeArray.types[i];
        if (t != nullptr && !(skipAbstract && t->isAbstract))
            list.push_back(t);
    }
}
