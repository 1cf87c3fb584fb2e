#pragma once
// The type registry: collects the classes' type records at start-up, numbers them, and answers
// lookups by name, persistent type id and run-time index.
// Threads: registration, numbering and the class callbacks run on the main thread during start-up,
// before any other thread looks a type up; afterwards the name and id maps are only read, without
// locks. The one map that grows later, the placeholders of ids no class registered, is guarded by
// a (recursive) mutex, so FindOrCreateTypeByPersistentID may be called from any thread.
#include <cstddef>
#include "Runtime/Objects/RTTI.h"

template<class T, size_t Align> class dynamic_array;

class TypeManager
{
public:
    static void Create();
    static void Destroy();
    static TypeManager* Get();

    void RegisterType(const TypeRegistrationDescriptor& descriptor);
    void RegisterNonObjectType(int32_t persistentTypeID, RTTI* record, const char* name, const char* classNamespace);
    void RegisterPseudoType(int32_t persistentTypeID, RTTI* record, const char* name, const char* classNamespace);
    // Registers every class declared with IMPLEMENT_OBJECT_CLASS that is linked into the program.
    void RegisterAllLinkedClasses();

    // Returns false (with an error) when there are more classes than type indices.
    [[nodiscard]] bool AssignRuntimeTypeIndices();

    void InitializeAllClasses();
    void PostInitializeAllClasses();
    void CleanupAllClasses();

    const RTTI* FindTypeByName(const char* name, bool caseInsensitive) const;
    const RTTI* FindTypeByPersistentID(int32_t persistentTypeID) const;
    // A placeholder record for an id no class registered, the same one for every call with that
    // id; thread-safe. Null only when memory for a new record ran out.
    const RTTI* FindOrCreateTypeByPersistentID(int32_t persistentTypeID);
    void FindAllDerivedTypes(const RTTI* base, dynamic_array<const RTTI*, 16>& list, bool skipAbstract) const;

    TypeManager();
    ~TypeManager();

private:
    struct Maps;
    Maps* m_Maps;
};

inline const RTTI* FindTypeByName(const char* name, bool caseInsensitive = false) { return TypeManager::Get()->FindTypeByName(name, caseInsensitive); }
inline const RTTI* FindTypeByPersistentID(int32_t id) { return TypeManager::Get()->FindTypeByPersistentID(id); }
