#include "Runtime/Mono/ScriptingManager.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
const char* const kEngineNamespaces[] = {
    "TovanEngine", "TovanEngine.Audio", "TovanEngine.Playables", "TovanEngine.Playables.Audio", "TovanEngine.Q2D", "TovanEngine.AI",
    "TovanEngine.Profiling", "TovanEngine.XR", "TovanEngine.Rendering", "TovanEngine.Tilemaps", "TovanEngine.Video",
};

const RTTI* s_CollisionParameterType = nullptr;
const RTTI* s_ControllerHitParameterType = nullptr;

bool IsEngineObjectClass(ScriptingClassPtr klass, ScriptingClassPtr objectClass)
{
    return klass != nullptr && objectClass != nullptr && IsScriptingSubclassOf(klass, objectClass);
}

void AppendPairIfClass(dynamic_array<ScriptingClassTypePair>& pairs, ScriptingClassPtr klass, const RTTI* type)
{
    if (klass != nullptr && type != nullptr)
        pairs.push_back(ScriptingClassTypePair { klass, type });
}

// The assemblies engine classes are looked up in, found once for many lookups: the facade, then
// the engine modules in the domain's order (gathered at the first class the facade lacks).
class EngineClassImages
{
public:
    EngineClassImages()
        : m_Facade(FindLoadedAssemblyImage("TovanEngine.dll"))
        , m_Modules(kMemTempAlloc)
    {
    }

    ScriptingClassPtr Find(const char* className)
    {
        if (m_Facade != nullptr)
            for (const char* nameSpace : kEngineNamespaces)
                if (ScriptingClassPtr klass = FindScriptingClassInImage(m_Facade, nameSpace, className))
                    return klass;
        // The facade forwards only some classes; the others are found where they live, so that an
        // object the engine hands to scripts gets its own class and not a base of it.
        if (!m_ModulesGathered)
        {
            CollectEngineModuleImages(m_Modules);
            m_ModulesGathered = true;
        }
        for (const char* nameSpace : kEngineNamespaces)
            for (ScriptingImagePtr module : m_Modules)
                if (ScriptingClassPtr klass = FindScriptingClassInImage(module, nameSpace, className))
                    return klass;
        return nullptr;
    }

private:
    ScriptingImagePtr m_Facade;
    dynamic_array<ScriptingImagePtr> m_Modules;
    bool m_ModulesGathered = false;
};

// The answers of FindEngineScriptingClass for the types' own class names, by runtime type index.
// The assemblies do not change while the answers are used.
class OwnClassLookup
{
public:
    explicit OwnClassLookup(uint32_t indexCount)
        : m_Classes(kMemTempAlloc)
        , m_Known(kMemTempAlloc)
    {
        m_Classes.resize_initialized(indexCount, nullptr);
        m_Known.resize_initialized(indexCount, 0);
    }

    ScriptingClassPtr Find(const RTTI* type)
    {
        const uint32_t index = type->runtimeTypeIndex;
        if (index >= m_Known.size())
            return m_Images.Find(type->className);
        if (m_Known[index] == 0)
        {
            m_Classes[index] = m_Images.Find(type->className);
            m_Known[index] = 1;
        }
        return m_Classes[index];
    }

private:
    EngineClassImages m_Images;
    dynamic_array<ScriptingClassPtr> m_Classes;
    dynamic_array<uint8_t> m_Known;
};
}

ScriptingClassPtr FindEngineScriptingClass(const char* className)
{
    EngineClassImages images;
    return images.Find(className);
}

void SetScriptingCollisionParameterType(const RTTI* collision)
{
    s_CollisionParameterType = collision;
}

void SetScriptingControllerHitParameterType(const RTTI* controllerHit)
{
    s_ControllerHitParameterType = controllerHit;
}

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Scripts(kMemScriptManager)
    , m_CommonScriptingClasses {}
{
    SetManagerInContext(kMonoManagerSlot, this);
}

namespace
{
std::atomic<uint32_t> s_ClassTablesGeneration{1};
}

ScriptingManager::~ScriptingManager()
{
    s_ClassTablesGeneration.fetch_add(1, std::memory_order_relaxed);
    // Managers deleted without the main-thread clean-up (a builder's unregistered copies) must not
    // leave the slot pointing at freed memory.
    if (GetManagerFromContext(kMonoManagerSlot) == this)
        SetManagerInContext(kMonoManagerSlot, nullptr);
}

ScriptingClassPtr ScriptingManager::FindEngineClassForType(const RTTI* type, ScriptingClassPtr objectClass) const
{
    for (const RTTI* current = type; current != nullptr; current = current->base)
    {
        ScriptingClassPtr klass = FindEngineScriptingClass(current->className);
        if (IsEngineObjectClass(klass, objectClass))
            return klass;
    }
    return nullptr;
}

uint32_t ScriptingManager::GetClassTablesGeneration()
{
    return s_ClassTablesGeneration.load(std::memory_order_relaxed);
}

void ScriptingManager::RebuildClassTables()
{
    s_ClassTablesGeneration.fetch_add(1, std::memory_order_relaxed);
    dynamic_array<const RTTI*, 16> types(kMemTempAlloc);
    const RTTI* root = Object::GetTypeStatic();
    TypeManager::Get()->FindAllDerivedTypes(root, types, false);

    uint32_t indexCount = 0;
    for (const RTTI* type : types)
        indexCount = std::max(indexCount, type->runtimeTypeIndex + 1);
    m_ClassesByTypeIndex.clear();
    m_ClassesByTypeIndex.resize_initialized(indexCount, nullptr);
    m_ClassTypePairs.clear();

    ScriptingClassPtr objectClass = FindScriptingClassInAssembly("TovanEngine.dll", "TovanEngine", "Object");
    // Each type's own class is looked up once per rebuild, in assemblies gathered once: the base
    // chains of most types run through the same few bases. The assemblies do not change while the
    // tables are rebuilt.
    OwnClassLookup ownClasses(indexCount);
    for (const RTTI* type : types)
    {
        ScriptingClassPtr own = ownClasses.Find(type);
        bool ownIsEngineClass = IsEngineObjectClass(own, objectClass);
        ScriptingClassPtr klass = own;
        if (!ownIsEngineClass)
        {
            // The nearest base with an engine class, as FindEngineClassForType answers it.
            klass = nullptr;
            for (const RTTI* base = type == root ? nullptr : type->base; base != nullptr && klass == nullptr; base = base->base)
            {
                ScriptingClassPtr candidate = ownClasses.Find(base);
                if (IsEngineObjectClass(candidate, objectClass))
                    klass = candidate;
            }
        }
        m_ClassesByTypeIndex[type->runtimeTypeIndex] = klass;
        if (ownIsEngineClass)
        {
            m_ClassTypePairs.push_back(ScriptingClassTypePair { own, type });
            SetScriptingClassUserData(own, const_cast<RTTI*>(type));
        }
    }

    AppendPairIfClass(m_ClassTypePairs, FindEngineScriptingClass("Collision"), s_CollisionParameterType);
    // Asked here and not at start-up: the 2D module starts after the modules that install the
    // other records, and its record is absent with the module.
    if (const Physics2DModuleInterface* physics2D = GetPhysics2DInterface())
        AppendPairIfClass(m_ClassTypePairs, FindEngineScriptingClass("Collision2D"), physics2D->GetCollision2DParameterType());
    AppendPairIfClass(m_ClassTypePairs, FindEngineScriptingClass("ControllerColliderHit"), s_ControllerHitParameterType);
    AppendPairIfClass(m_ClassTypePairs, g_ScriptingRuntime.mono_get_boolean_class(), GetBoolMessageParameterType());
    AppendPairIfClass(m_ClassTypePairs, g_ScriptingRuntime.mono_get_int32_class(), GetIntMessageParameterType());
    AppendPairIfClass(m_ClassTypePairs, g_ScriptingRuntime.mono_get_single_class(), GetFloatMessageParameterType());

    std::stable_sort(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
        [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) { return a.klass < b.klass; });
    auto last = std::unique(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
        [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) { return a.klass == b.klass; });
    m_ClassTypePairs.resize_uninitialized(static_cast<size_t>(last - m_ClassTypePairs.begin()));
}

const RTTI* ScriptingManager::GetTypeForScriptingClass(ScriptingClassPtr klass) const
{
    auto found = std::lower_bound(m_ClassTypePairs.begin(), m_ClassTypePairs.end(), klass,
        [](const ScriptingClassTypePair& pair, ScriptingClassPtr wanted) { return pair.klass < wanted; });
    return found != m_ClassTypePairs.end() && found->klass == klass ? found->type : nullptr;
}

ScriptingClassPtr ScriptingManager::GetScriptingClassForType(const RTTI* type) const
{
    if (type == nullptr || type->runtimeTypeIndex >= m_ClassesByTypeIndex.size())
        return nullptr;
    return m_ClassesByTypeIndex[type->runtimeTypeIndex];
}
