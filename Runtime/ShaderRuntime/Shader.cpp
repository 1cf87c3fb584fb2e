/*
 * Carries a shader from its stored description to the form used for drawing. Transfer reads the
 * description and keeps the running renderer's programs; waking marks the shader for parsing, and
 * EnsureParsed runs the builder, releases description and programs, then chooses the sub-shaders
 * and shadow caster. m_ParsedForm is null while parsing is pending, a form this shader owns, or
 * the shared error placeholder. Code that reads it must therefore allow for null, and code that
 * deletes it must first compare it with the placeholder.
 */
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ClearShaderPass.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ParsedShaderBuilder.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/ShaderGlobals.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
void InitializeShaderClass()
{
    InstallShaderProgramHooks();
    InstallUnsupportedSubShaderRemoval();
    InstallInternalClearPass();
}
}

IMPLEMENT_OBJECT_CLASS(Shader, {.persistentTypeID = 48, .callbacks = {.initialize = InitializeShaderClass}})

namespace
{
ParsedShaderBuilder s_ParsedShaderBuilder = nullptr;

// Programs are chosen for the device that really draws, also when a client device fronts it.
int32_t RendererOfRealDevice()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}
}

void SetParsedShaderBuilder(ParsedShaderBuilder builder)
{
    s_ParsedShaderBuilder = builder;
}

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ShaderName(kMemShader), m_PlatformBlob(kMemDynamicArray), m_Dependencies(kMemShader)
{
    if (shaderglobals::ErrorPlaceholder() == nullptr)
        ResetGlobalMaximumLODOnce();
    m_ParsedForm = shaderglobals::ErrorPlaceholder();
    m_SerializedForm = TOVAN_NEW(SerializedShader, kMemShader)();
    // Off the main thread the choice is put off; EnsureParsed makes it after parsing.
    if (mode != kCreateObjectFromNonMainThread)
        ChooseSubShadersAndShadowCaster();
}

Shader::~Shader()
{
    // A shader deleted without its clean-up (one made off the main thread and never registered)
    // still owns the forms it made.
    if (m_ParsedForm != shaderglobals::ErrorPlaceholder())
        DestroyParsedForm();
    DestroySerializedForm();
    shaderglobals::ForgetShader(this);
}

// Both results come from the current parsed form, so they have to be worked out again whenever
// that form is replaced.
void Shader::ChooseSubShadersAndShadowCaster()
{
    if (m_ParsedForm != nullptr)
    {
        m_ParsedForm->ChooseSubShaders(this);
        FindShadowCaster();
    }
    else
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
}

void Shader::FindShadowCaster()
{
    m_ShadowCasterPass = m_ParsedForm != nullptr ? m_ParsedForm->FindShadowCasterPass(&m_ShadowCasterPassIndex) : nullptr;
    if (m_ShadowCasterPass == nullptr)
        m_ShadowCasterPassIndex = 0;
}

void Shader::TakeErrorPlaceholder()
{
    m_ParsedForm = shaderglobals::ErrorPlaceholder();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// Deletes without asking whose form it is, so callers compare with the shared placeholder first.
// Setting null lets clean-up and the destructor both run without deleting twice.
void Shader::DestroyParsedForm()
{
    if (m_ParsedForm != nullptr)
        TOVAN_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
}

void Shader::DestroySerializedForm()
{
    if (m_SerializedForm != nullptr)
        TOVAN_DELETE(m_SerializedForm, kMemShader);
    m_SerializedForm = nullptr;
}

void Shader::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // The build itself waits for AwakeFromLoad or for a lookup through FindReferencedShader,
    // whichever comes first. With no placeholder made yet, null equals null here and the shader is
    // marked as well.
    if (m_ParsedForm == shaderglobals::ErrorPlaceholder())
    {
        m_ParsedForm = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EnsureParsed();
}

void Shader::EnsureParsed()
{
    // A shader reached again while its own builder runs (a fallback cycle) is taken as it is.
    if (m_BeingParsed)
        return;
    // Parsed already, or nothing left to parse: awaking twice parses once.
    if (!m_NeedsParsing && (m_ParsedForm != nullptr || m_SerializedForm == nullptr))
        return;
    Parse();
    ChooseSubShadersAndShadowCaster();
}

void Shader::Parse()
{
    m_NeedsParsing = false;
    if (m_ParsedForm != shaderglobals::ErrorPlaceholder())
    {
        // The last pass set may belong to the form deleted below, so its index is reset before
        // that pass goes away.
        if (GetLastSetPassRecord().shader == GetInstanceID())
            GetLastSetPassRecord().passIndex = -1;
        DestroyParsedForm();
    }
    // Taken before the build so that the growth report and the console warning use the stored
    // name; an empty one leaves the previous name.
    if (m_SerializedForm != nullptr && !m_SerializedForm->m_Name.empty())
        m_ShaderName = m_SerializedForm->m_Name;

    ParsedShader* result = nullptr;
    if (m_SerializedForm != nullptr)
    {
        const ParsedShaderBuilder builder = s_ParsedShaderBuilder != nullptr ? s_ParsedShaderBuilder : &CreateParsedShader;
        // During the build the form may be null while the description is still there, which
        // EnsureParsed would otherwise take as work to do; a nested Parse would then delete the
        // description the outer builder is reading.
        m_BeingParsed = true;
        {
            ShaderRegistryGrowthScope growthScope(m_RegistryGrowth);
            result = builder(*m_SerializedForm, m_Dependencies, m_ShaderIsBaked, this);
        }
        m_BeingParsed = false;
        ReportObjectRegistryGrowth(m_RegistryGrowth, *this, "Shader", m_ShaderName.c_str());
    }
    // Released once the builder has read them, also when it returned null. Until the next read, a
    // write stores an empty description and there are no programs left to hand out.
    DestroySerializedForm();
    m_PlatformBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (result == nullptr)
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_ParsedForm = shaderglobals::ErrorPlaceholder();
    }
    else
        m_ParsedForm = result;
}

void Shader::MainThreadCleanup()
{
    if (GetLastSetPassRecord().shader == GetInstanceID())
        GetLastSetPassRecord().passIndex = -1;
    if (m_ParsedForm != shaderglobals::ErrorPlaceholder())
        DestroyParsedForm();
    DestroySerializedForm();
    // Comes after the forms are released, so materials refreshed here find null or the placeholder
    // in this shader.
    shaderglobals::RefreshMaterials(this);
    Super::MainThreadCleanup();
}

bool Shader::IsSupported() const
{
    return m_ParsedForm != shaderglobals::ErrorPlaceholder();
}

int32_t Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->GetActiveSubShaderIndex() : 0;
}

ShaderPropertySheet* Shader::GetDefaultPropertiesCopy(MemLabelIdentifier label) const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->CloneDefaultProperties(label) : nullptr;
}

// A sub-shader's own caster goes before the one found for the whole shader: with its index at 2,
// pass 2 and index 2 are returned; at -1, the shader-wide pass and its index. An index out of
// range or a sub-shader that cannot cast gives null and 0.
ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t* passIndexOut) const
{
    *passIndexOut = 0;
    if (m_ParsedForm == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedForm->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_ParsedForm->GetSubShader(subShaderIndex);
    if (!subShader.m_CanCastShadows)
        return nullptr;
    if (subShader.m_ShadowCasterPassIndex >= 0)
    {
        *passIndexOut = subShader.m_ShadowCasterPassIndex;
        return subShader.GetPass(subShader.m_ShadowCasterPassIndex);
    }
    *passIndexOut = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

// The first sub-shader whose tag matches in both name and value wins; -1 stands for no match as
// well as for no parsed form.
int32_t Shader::FindSubShaderWithTag(int32_t tagNameId, int32_t tagValueId) const
{
    if (m_ParsedForm == nullptr)
        return -1;
    for (int32_t i = 0; i < m_ParsedForm->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = m_ParsedForm->GetSubShader(i).m_Tags;
        auto it = tags.tags.find(tagNameId);
        if (it != tags.tags.end() && it->second == tagValueId)
            return i;
    }
    return -1;
}

Shader* Shader::GetDependency(const core::string& name)
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    const core::string* shaderName = m_ParsedForm->FindDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    // A baked shader searches only m_Dependencies; otherwise the registry is asked and a shader
    // found there is added to m_Dependencies, so this query can change what a later write stores.
    return FindReferencedShader(*shaderName, m_Dependencies, m_ShaderIsBaked);
}

int32_t Shader::GetMaximumLOD() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_ParsedForm != nullptr && lod != m_ParsedForm->GetMaximumLOD())
        m_ParsedForm->SetMaximumLOD(this, lod);
}

bool Shader::GetPlatformBlobEntry(uint32_t index, const uint8_t** data, uint32_t* length) const
{
    return ::GetPlatformBlobEntry(m_PlatformBlob, index, data, length);
}

void ReportObjectRegistryGrowth(ShaderRegistryGrowth& growth, const Object& object, const char* objectKind, const char* objectName)
{
    // The reported flag is tested because a shader passes the same record here twice, after its
    // read and after its build.
    if (growth.reported || !growth.WasCapped())
        return;
    PersistentManager* manager = GetPersistentManagerPtr();
    const core::string path = manager != nullptr ? manager->FindPathNameOfObject(object.GetInstanceID()) : core::string();
    ReportShaderRegistryGrowthCapped(growth, objectKind, objectName, path.c_str(), object.GetInstanceID());
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    // Names a read adds to the process-wide registries count against this shader alone, so a
    // hostile one is cut off without touching the other objects of its file.
    if constexpr (TransferFunction::kIsReading)
        m_RegistryGrowth = ShaderRegistryGrowth();
    // Only a read clears the tally, and Parse opens a scope on the same one, so names added by the
    // read and by the build count together.
    ShaderRegistryGrowthScope growthScope(m_RegistryGrowth);
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // Parsing released the description, so a shader that is read again needs a fresh one.
        if (m_SerializedForm == nullptr)
            m_SerializedForm = TOVAN_NEW(SerializedShader, kMemShader)();
        // The stored field is called m_ParsedForm but holds the description, not the member of
        // that name.
        transfer.Transfer(*m_SerializedForm, "m_ParsedForm");
    }
    else if (m_SerializedForm != nullptr)
        transfer.Transfer(*m_SerializedForm, "m_ParsedForm");
    else
    {
        // A parsed shader has released its description: it writes an empty one.
        SerializedShader empty;
        transfer.Transfer(empty, "m_ParsedForm");
    }

    // Only the running renderer's programs are kept, and only until parsing: the engine writes
    // none. The packer hands its programs in.
    ShaderStoredPrograms programs;
    if constexpr (TransferFunction::kIsWriting)
        if (m_ProgramsToWrite != nullptr)
            programs = *m_ProgramsToWrite;
    transfer.Transfer(programs.platforms, "platforms", kAlignBytesFlag);
    transfer.Transfer(programs.offsets, "offsets", kAlignBytesFlag);
    transfer.Transfer(programs.compressedLengths, "compressedLengths", kAlignBytesFlag);
    transfer.Transfer(programs.decompressedLengths, "decompressedLengths", kAlignBytesFlag);
    transfer.Transfer(programs.compressedBlob, "compressedBlob", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        (void)LoadShaderPlatformBlob(programs, RendererOfRealDevice(), m_PlatformBlob);

    transfer.Transfer(m_Dependencies, "m_Dependencies", kAlignBytesFlag);
    // A written shader carries its resolved references, so it looks names up only among them.
    bool baked = m_ShaderIsBaked;
    if constexpr (TransferFunction::kIsWriting)
        baked = true;
    // The local copy lets a write store true without changing this shader's own flag.
    transfer.Transfer(baked, "m_ShaderIsBaked", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        m_ShaderIsBaked = baked;
        ReportObjectRegistryGrowth(m_RegistryGrowth, *this, "Shader", m_SerializedForm->m_Name.c_str());
    }
}

IMPLEMENT_TRANSFERS(Shader)
