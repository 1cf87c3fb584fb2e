// How materials come into being at run time: for a shader, as copies, as an owner's private
// instance, and the engine's built-in materials; and the registration of the class.
#include "Runtime/ShaderRuntime/Material.h"
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/NewMaterialSetUp.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

// Creates, copies and instantiates materials and hands out the built-in ones. Most paths start
// from a reset and awoken object, then set its name and shader and fill its shared data, the block
// holding the property sheet, keywords, tags and disabled passes. A copy is rebuilt for the
// source's shader and then overlaid with the source's values, while an owner's instance receives a
// duplicate of the source's whole block. The built-in materials live in file-level pointers: the
// default one is made by a callback that InitializeClass registers, the others on first request,
// and CleanupClass clears them all.
IMPLEMENT_OBJECT_CLASS(Material, {.persistentTypeID = 21, .callbacks = {.initialize = &Material::InitializeClass, .cleanup = &Material::CleanupClass}})

namespace
{
const uint32_t kBuiltinMaterialHideFlags = 61;

Material* s_DefaultMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
Material* s_StandardMaterial = nullptr;

const RTTI* s_ProceduralMaterialType = nullptr;
MaterialCloneFunction s_ProceduralMaterialClone = nullptr;
struct MaterialCreationHooks
{
    RenderPipelineDefaultMaterialQuery renderPipelineDefaultMaterial;
};
MaterialCreationHooks s_MaterialCreationHooks = {};
const HookSlotName kMaterialCreationHooksSlots[] = {
    HOOK_SLOT(MaterialCreationHooks, renderPipelineDefaultMaterial)
};
RegisterHookTable s_MaterialCreationHooksRegistration("MaterialCreationHooks", s_MaterialCreationHooks, kMaterialCreationHooksSlots);

// A new material with an id, reset and awoken as if created from code.
Material* NewResetMaterial()
{
    Material* material = NewObject<Material>(kMemBaseObject);
    NewMaterialSetUp setUp(*material);
    material->Reset();
    material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return material;
}

// The caller's pointer is taken by reference and filled on the first call, so later calls return
// the same material without another shader lookup.
Material* BuiltinMaterialForShader(Material*& global, const char* shaderName)
{
    if (global != nullptr)
        return global;
    Shader* shader = nullptr;
    // With no mapper the shader stays null, and the error shader is tried just as for a name that
    // is not found.
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader(core::string(shaderName, kMemTempAlloc));
    if (shader == nullptr)
        shader = GetErrorShaderIfLoaded();
    global = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    return global;
}
}

void SetProceduralMaterialClass(const RTTI* type, MaterialCloneFunction clone)
{
    // Type and function belong together: GetInstantiatedMaterial tests only the type before
    // calling the function, so a non-null type needs a non-null function.
    s_ProceduralMaterialType = type;
    s_ProceduralMaterialClone = clone;
}

void SetRenderPipelineDefaultMaterialQuery(RenderPipelineDefaultMaterialQuery query)
{
    InstallOrClearHook(s_MaterialCreationHooks.renderPipelineDefaultMaterial, query);
}

Material* GetRenderPipelineDefaultMaterial(int32_t kind)
{
    return s_MaterialCreationHooks.renderPipelineDefaultMaterial != nullptr ? s_MaterialCreationHooks.renderPipelineDefaultMaterial(kind) : nullptr;
}

// A null shader is accepted: the material then gets an empty name and a null reference, and its
// properties are still built.
Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = NewResetMaterial();
    NewMaterialSetUp setUp(*material);
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    SharedMaterialData& data = material->WritableData();
    // The reference and the record of the shader the data was built for are set together, so that
    // they agree when BuildProperties runs.
    material->m_Shader = PPtr<Shader>(shader);
    data.m_BuiltForShader = shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(Material& source, uint32_t hideFlags)
{
    Material* material = NewResetMaterial();
    NewMaterialSetUp setUp(*material);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    SharedMaterialData& data = material->WritableData();
    material->m_Shader = source.m_Shader;
    data.m_BuiltForShader = source.m_Shader.Get();
    // The saved values must be in place before BuildProperties, which could not take them into
    // account afterwards.
    material->m_SavedProperties.AddMissingProperties(source.m_SavedProperties);
    material->BuildProperties();
    // The rebuild keeps only what the shader declares; values a script set under other names
    // live in the source's built sheet alone and must come along.
    source.EnsureBuilt();
    if (source.m_SharedMaterialData != nullptr && material->m_SharedMaterialData != nullptr)
    {
        // The block is asked for again instead of reusing the earlier reference, so the values go
        // into the one the material holds after its rebuild.
        SharedMaterialData& copied = material->WritableData();
        copied.m_Properties.CopyFrom(source.m_SharedMaterialData->m_Properties);
        copied.ClearCachedPassStates();
    }
    material->CopySettingsFromOther(source);
    return material;
}

// Takes over values and settings but leaves m_Shader, the name and the hide flags alone, so this
// material goes on drawing with its own shader.
void Material::CopyPropertiesFromMaterial(Material& source)
{
    if (&source == this)
        return;
    m_SavedProperties = source.m_SavedProperties;
    source.EnsureBuilt();
    SharedMaterialData& data = WritableData();
    if (source.m_SharedMaterialData != nullptr)
        data.m_Properties.CopyFrom(source.m_SharedMaterialData->m_Properties);
    data.ClearCachedPassStates();
    // The sheet now holds finished values. With this flag set, AddShaderPropertiesBeforeWrite no
    // longer adds the shader's defaults to the saved properties.
    data.SetFlag(kMaterialDataBuilt, true);
    CopySettingsFromOther(source);
    // Makes the next SetPassWithShader run UpdateStateKeys before it applies a pass.
    WritableData().SetFlag(kMaterialDataStatesStale, true);
}

void Material::CopySettingsFromOther(Material& source)
{
    source.EnsureBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    if (source.m_SharedMaterialData == nullptr)
        return;
    const SharedMaterialData& from = *source.m_SharedMaterialData;
    SharedMaterialData& data = WritableData();
    // If both materials resolve to one block there is nothing to copy, and memcpy and assign must
    // not be given their own target as the source.
    if (&data == &from)
        return;
    std::memcpy(data.m_Keywords, from.m_Keywords, sizeof(data.m_Keywords));
    data.m_OverrideTags.assign(from.m_OverrideTags.begin(), from.m_OverrideTags.end());
    data.m_DisabledPasses.assign(from.m_DisabledPasses.begin(), from.m_DisabledPasses.end());
    data.SetFlag(kMaterialDataInstancing, from.HasFlag(kMaterialDataInstancing));
}

// Ownership decides whether a copy is made: passing an earlier result back with the same owner
// returns that very instance. A null owner counts as kInstanceIDNone, so a material without an
// owner then comes back uncopied.
Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool suppressWarning)
{
    if (material == nullptr)
        material = GetDefaultPipelineMaterial();
    if (material == nullptr)
        return nullptr;   // not even the error shader could be found
    const InstanceID ownerID = owner != nullptr ? owner->GetInstanceID() : kInstanceIDNone;
    if (ownerID == material->m_OwnerInstanceID)
        return material;
    if (!suppressWarning && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. "
                          "You most likely want to use renderer.sharedMaterial instead.",
                          ownerID);
    // The block is duplicated below, so it has to be complete first.
    material->EnsureBuilt();

    Material* copy = nullptr;
    // The types are compared for identity, so a type merely derived from the registered one takes
    // the ordinary path.
    if (s_ProceduralMaterialType != nullptr && material->GetType() == s_ProceduralMaterialType)
        copy = s_ProceduralMaterialClone(*material);
    else
        copy = NewResetMaterial();
    // The suffix is added on each instantiation: "Wood" becomes "Wood (Instance)", and instancing
    // that for another owner gives "Wood (Instance) (Instance)".
    core::string name = ConcatCStrings(material->GetName(), " (Instance)");
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerInstanceID = ownerID;

    // The new object may already hold a block from its reset or clone; its reference is given up
    // before the pointer is overwritten, or it would leak.
    if (copy->m_SharedMaterialData != nullptr)
        copy->m_SharedMaterialData->Release();
    copy->m_SharedMaterialData = nullptr;
    if (material->m_SharedMaterialData != nullptr)
    {
        copy->m_SharedMaterialData = TOVAN_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial, *material->m_SharedMaterialData);
        // The block is owned by the copy itself, not by ownerID, which names the object that asked
        // for the instance.
        copy->m_SharedMaterialData->m_OwnerInstanceID = copy->GetInstanceID();
    }
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

// ---- Built-in materials ------------------------------------------------------------------------

Material* Material::GetDefaultMaterial()
{
    // Null until CreateDefaultMaterial has run and again after CleanupClass; this one is not made
    // on demand.
    return s_DefaultMaterial;
}

void Material::CreateDefaultMaterial()
{
    s_DefaultMaterial = NewResetMaterial();
    s_DefaultMaterial->SetHideFlags(kBuiltinMaterialHideFlags);
}

Material* Material::GetStencilWriteMaterial()
{
    return BuiltinMaterialForShader(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

Material* Material::GetStandardMaterial()
{
    return BuiltinMaterialForShader(s_StandardMaterial, "Standard");
}

Material* Material::GetDefaultPipelineMaterial()
{
    if (Material* material = GetRenderPipelineDefaultMaterial(0))
        return material;
    return GetStandardMaterial();
}

void Material::InitializeClass()
{
    // Creation waits for the graphics callback instead of happening during class registration.
    GetGlobalCallbacks().didInitializeEngineGraphics.RegisterOnce(&Material::CreateDefaultMaterial);
}

void Material::CleanupClass()
{
    GetGlobalCallbacks().didInitializeEngineGraphics.Unregister(&Material::CreateDefaultMaterial);
    // Just the pointers are cleared here, and the materials are not destroyed. A later request for
    // the stencil or standard material would build a new one.
    s_DefaultMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
    s_StandardMaterial = nullptr;
}
