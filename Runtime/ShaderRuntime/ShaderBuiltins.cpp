/*
 * Keeps the process-wide shader state: the lazily loaded error and clear shaders, the runtime form
 * unsupported shaders share, the last pass set, and two lists of shaders awaiting a change.
 * Shaders are queued by instance id under one mutex, and ProcessPendingChanges later empties both
 * lists. It first strips unsupported sub-shaders from the re-evaluated ones, then gives the error
 * form to those left without sub-shaders or queued for reset. A changed global LOD or render
 * pipeline makes the loaded shaders choose their sub-shaders again.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderGlobals.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
const char kErrorShaderName[] = "Internal-ErrorShader.shader";
const char kClearShaderName[] = "Internal-Clear.shader";

Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
// The same pointer as the error shader's m_ParsedForm, not a copy. A shader whose own form equals
// it already runs as the error shader.
ParsedShader* s_ErrorPlaceholder = nullptr;
bool s_ReportedMissingErrorShader = false;
UnsupportedSubShaderRemoval s_UnsupportedSubShaderRemoval = nullptr;
LastSetPassRecord s_LastSetPass;

struct PendingShaderLists
{
    Mutex mutex;
    // Ids rather than pointers: a shader is looked up again when the list is processed, and one
    // that is gone by then is passed over.
    dynamic_array<InstanceID> reevaluate = dynamic_array<InstanceID>(kMemShader);
    dynamic_array<InstanceID> reset = dynamic_array<InstanceID>(kMemShader);
};

PendingShaderLists& GetPendingShaderLists()
{
    // Allocated on first use and never deleted, so a thread that queues a shader late still finds
    // the lists and their mutex.
    static PendingShaderLists* s_Lists = new PendingShaderLists();
    return *s_Lists;
}

Shader* LoadBuiltinShader(const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManagerPtr();
    if (manager == nullptr)
        return nullptr;
    return static_cast<Shader*>(manager->GetResource(Shader::GetTypeStatic(), core::string(name)));
}

Shader* FindPendingShader(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Shader::GetTypeStatic()) ? static_cast<Shader*>(object) : nullptr;
}

void ReselectEveryLoadedShader()
{
    dynamic_array<Object*, 16> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders);
    for (Object* object : shaders)
        if (ParsedShader* parsed = static_cast<Shader*>(object)->GetParsedForm())
            parsed->ChooseSubShaders(nullptr);
}
}

namespace shaderglobals
{
ParsedShader* ErrorPlaceholder()
{
    return s_ErrorPlaceholder;
}

void ForgetShader(Shader* shader)
{
    // Only the shader pointers are cleared, so the next request loads the shader again. The
    // placeholder keeps its value, since other shaders may still share that form.
    if (s_ErrorShader == shader)
        s_ErrorShader = nullptr;
    if (s_ClearShader == shader)
        s_ClearShader = nullptr;
}

void RefreshMaterials(Shader* shader)
{
    Material::ReplaceDestroyedShader(shader);
}
}

void SetUnsupportedSubShaderRemoval(UnsupportedSubShaderRemoval removal)
{
    s_UnsupportedSubShaderRemoval = removal;
}

LastSetPassRecord& GetLastSetPassRecord()
{
    return s_LastSetPass;
}

void LoadErrorShader()
{
    if (s_ErrorShader != nullptr)
        return;
    s_ErrorShader = LoadBuiltinShader(kErrorShaderName);
    if (s_ErrorShader != nullptr)
    {
        s_ErrorPlaceholder = s_ErrorShader->m_ParsedForm;
        return;
    }
    // Without it, shaders that cannot run keep no runtime form: they have no passes and draw
    // nothing. Said once, not at every attempt.
    if (!s_ReportedMissingErrorShader)
    {
        s_ReportedMissingErrorShader = true;
        ErrorStringFormat("The error shader \"%s\" is missing from the built-in resources: shaders that cannot run will draw nothing", kErrorShaderName);
    }
}

Shader* GetErrorShader()
{
    LoadErrorShader();
    return s_ErrorShader;
}

Shader* GetErrorShaderIfLoaded()
{
    return s_ErrorShader;
}

Shader* GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader(kClearShaderName);
    return s_ClearShader;
}

ParsedShader* GetErrorPlaceholder()
{
    return s_ErrorPlaceholder;
}

void ReleaseErrorPlaceholder()
{
    if (s_ErrorPlaceholder != nullptr)
        TOVAN_DELETE(s_ErrorPlaceholder, kMemShader);
    s_ErrorPlaceholder = nullptr;
    // The error shader holds the pointer just deleted, so its member is cleared along with the
    // global.
    if (s_ErrorShader != nullptr)
        s_ErrorShader->m_ParsedForm = nullptr;
    s_ReportedMissingErrorShader = false;
    AllowGlobalMaximumLODReset();
}

int32_t Shader::GetGlobalMaximumLOD()
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::GetGlobalMaximumLOD();
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == ::GetGlobalMaximumLOD())
        return;
    ::SetGlobalMaximumLOD(lod);
    ReselectEveryLoadedShader();
}

const core::string& Shader::GetGlobalRenderPipeline()
{
    // The name is returned by reference, so the fallback has to outlive the call.
    static const core::string s_None;
    const core::string* name = GetGlobalRenderPipelineName();
    return name != nullptr ? *name : s_None;
}

void Shader::SetGlobalRenderPipeline(const core::string& name)
{
    core::string* current = GetGlobalRenderPipelineName();
    // Sizes are compared first, so memcmp never reads past the shorter name. An unchanged name
    // spares the walk over the loaded shaders.
    if (current == nullptr || (current->size() == name.size() && memcmp(current->c_str(), name.c_str(), name.size()) == 0))
        return;
    current->assign(name.c_str(), name.size());
    ReselectEveryLoadedShader();
}

void Shader::QueueForErrorReset(Shader* shader)
{
    PendingShaderLists& lists = GetPendingShaderLists();
    Mutex::AutoLock lock(lists.mutex);
    // A null shader is queued as kInstanceIDNone. It resets nothing, but the list is no longer
    // empty, so the next processing still refreshes the materials.
    lists.reset.push_back(shader != nullptr ? shader->GetInstanceID() : kInstanceIDNone);
}

void Shader::QueueForReevaluation(Shader* shader)
{
    PendingShaderLists& lists = GetPendingShaderLists();
    Mutex::AutoLock lock(lists.mutex);
    lists.reevaluate.push_back(shader != nullptr ? shader->GetInstanceID() : kInstanceIDNone);
}

void Shader::ProcessPendingChanges()
{
    PendingShaderLists& lists = GetPendingShaderLists();
    // Held until the return. That is why the loop below appends to lists.reset directly:
    // QueueForErrorReset would take the same lock again.
    Mutex::AutoLock lock(lists.mutex);
    if (lists.reevaluate.empty() && lists.reset.empty())
        return;
    for (InstanceID id : lists.reevaluate)
    {
        Shader* shader = id != kInstanceIDNone ? FindPendingShader(id) : nullptr;
        // The placeholder is skipped because removing sub-shaders from it would change every
        // shader that shares it.
        if (shader == nullptr || shader->m_ParsedForm == s_ErrorPlaceholder || shader->m_ParsedForm == nullptr)
            continue;
        if (s_UnsupportedSubShaderRemoval != nullptr)
            s_UnsupportedSubShaderRemoval(*shader->m_ParsedForm);
        // The recorded shadow pass may have gone with a removed sub-shader, so it is searched for
        // again.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCaster();
        if (shader->m_ParsedForm->GetSubShaderCount() == 0)
            lists.reset.push_back(id);
    }
    lists.reevaluate.clear_dealloc();
    for (size_t i = 0; i < lists.reset.size(); ++i)
    {
        InstanceID id = lists.reset[i];
        Shader* shader = id != kInstanceIDNone ? FindPendingShader(id) : nullptr;
        // An id queued twice stops here the second time, because the first reset left the shader
        // with the placeholder.
        if (shader == nullptr || shader->m_ParsedForm == s_ErrorPlaceholder)
            continue;
        // The recorded index counts passes of the form about to be destroyed, so it goes back to
        // none first.
        if (s_LastSetPass.shader == id)
            s_LastSetPass.passIndex = -1;
        shader->DestroyParsedForm();
        shader->TakeErrorPlaceholder();
    }
    lists.reset.clear_dealloc();
    shaderglobals::RefreshMaterials(nullptr);
}
