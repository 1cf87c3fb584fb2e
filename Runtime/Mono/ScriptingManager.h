#pragma once
// The tables between engine types and the managed classes that stand for them in scripts: for
// every engine type its managed class (or its nearest base's), and the reverse pairs from managed
// class to type record, which also hold a few message parameter classes. Rebuilt after each
// domain set-up; the managed class pointers are valid for the current domain only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/GameManager.h"

struct RTTI;

// A managed class with the engine type record it stands for.
struct ScriptingClassTypePair
{
    ScriptingClassPtr klass;
    const RTTI* type;
};

// Not a registered class: its type record is its base's, GlobalGameManager's.
class ScriptingManager : public GlobalGameManager
{
public:
    // Stores itself in the MonoManager slot of the manager context.
    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    void RebuildClassTables();
    // Changes whenever class tables are rebuilt (assemblies loaded again) or a manager goes away:
    // answers cached about scripting classes hold within one generation only.
    static uint32_t GetClassTablesGeneration();
    // Null when the class stands for no engine type.
    const RTTI* GetTypeForScriptingClass(ScriptingClassPtr klass) const;
    // Null when neither the type nor any base has a managed class.
    ScriptingClassPtr GetScriptingClassForType(const RTTI* type) const;
    ScriptingClassPtr FindEngineClassForType(const RTTI* type, ScriptingClassPtr objectClass) const;
    const dynamic_array<ScriptingClassTypePair>& GetClassTypePairs() const { return m_ClassTypePairs; }
    // Kept for derived managers; answers false everywhere.
    virtual bool IsScriptingManagerQuery() const { return false; }

    dynamic_array<int32_t>& GetScripts() { return m_Scripts; }
    CommonScriptingClasses& GetCommonScriptingClasses() { return m_CommonScriptingClasses; }

protected:
    dynamic_array<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonScriptingClasses;
    dynamic_array<ScriptingClassPtr> m_ClassesByTypeIndex;
    dynamic_array<ScriptingClassTypePair> m_ClassTypePairs;
};

// The engine classes' namespaces of "TovanEngine.dll" searched in order; null when none has it.
ScriptingClassPtr FindEngineScriptingClass(const char* className);

// The type record of the 3D collision messages' parameter belongs to the physics module, which
// installs it; until then that pair is left out. The 2D record is asked of the 2D physics
// interface whenever the pairs are built, and left out while that module is absent.
void SetScriptingCollisionParameterType(const RTTI* collision);
// Likewise the character controller's hit record, which scripts receive as "ControllerColliderHit".
void SetScriptingControllerHitParameterType(const RTTI* controllerHit);
