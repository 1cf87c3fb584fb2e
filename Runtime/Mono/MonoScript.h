#pragma once
// The asset that names one script class: where it lives (assembly, namespace, class name) and two
// values the build computed (an execution order, a hash of its serialized properties). Once read
// it resolves its class through the MonoManager and holds one reference to the class's shared
// script cache, through which everything that needs the class reaches it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/TextAsset.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
public:
    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    // The cache is released by the main-thread clean-up, never here.
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Right after the read, on the reading thread (the preload thread for background loads).
    void AwakeFromLoadThreaded() override;

    virtual const core::string& GetScriptClassName() const { return m_ClassName; }
    core::string GetScriptFullClassName() const;
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Null without a cache or when the class was not found.
    ScriptingClassPtr GetClass() const;
    // -1 without a cache.
    int32_t GetScriptType() const;
    ScriptingMethodPtr GetMethod(const char* name) const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    void RebuildScriptCache();
    void RebuildScriptCacheForClass(ScriptingClassPtr klass);
    void ReleaseScriptCache();

    // Also enters the script into the MonoManager's script set.
    void Init(const core::string& text, const core::string& className, const core::string& nameSpace, const core::string& assemblyName,
        bool isEditorScript);
    void InitFromClass(ScriptingClassPtr klass);

private:
    template<class TransferFunction> void ConvertOldAssemblyIdentifier(TransferFunction& transfer);

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// A registered script for a class no script names yet (adding a component by class).
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// Enclosing classes outermost first, joined by "/", then the class's own name.
void GetNestedClassName(ScriptingClassPtr klass, core::string& out);
