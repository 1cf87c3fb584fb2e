#pragma once
// The shader asset (persistent type 48). It arrives with its stored description and the compiled
// programs of the running renderer; awaking hands both to the shader builder, keeps the runtime
// form it returns and releases the rest. A shader that cannot run takes the error shader's runtime
// form (the error placeholder), which all such shaders share.
// Threads: read and constructed on loading threads; everything else on the main thread, except the
// two pending lists, which any thread may append to under their one lock.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"

class ParsedShader;
class ShaderPass;
class ShaderPropertySheet;
struct SerializedShader;
struct ShaderStoredPrograms;

class Shader : public NamedObject
{
    DECLARE_OBJECT_CLASS(Shader, NamedObject)
public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    const core::string& GetShaderName() const { return m_ShaderName; }

    void Parse();
    // Awaking's steps, for a shader found by name before it was awoken.
    void EnsureParsed();
    bool IsSupported() const;
    bool NeedsParsing() const { return m_NeedsParsing; }
    // While its builder runs: a shader reached again through a cycle of fallbacks counts as found.
    bool IsBeingParsed() const { return m_BeingParsed; }

    // Null only between the read and parsing, or when the error shader is missing.
    ParsedShader* GetParsedForm() const { return m_ParsedForm; }
    int32_t GetActiveSubShaderIndex() const;
    ShaderPropertySheet* GetDefaultPropertiesCopy(MemLabelIdentifier label) const;
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t* passIndexOut) const;
    int32_t FindSubShaderWithTag(int32_t tagNameId, int32_t tagValueId) const;
    Shader* GetDependency(const core::string& name);
    int32_t GetMaximumLOD() const;
    void SetMaximumLOD(int32_t lod);

    // The entry of the decompressed programs of the running renderer; only while parsing.
    bool GetPlatformBlobEntry(uint32_t index, const uint8_t** data, uint32_t* length) const;
    const dynamic_array<uint8_t>& GetPlatformBlob() const { return m_PlatformBlob; }
    // For tools and tests that hand a shader its program data without a file.
    dynamic_array<uint8_t>& GetPlatformBlob() { return m_PlatformBlob; }

    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    // The stored description: null once parsed.
    SerializedShader* GetSerializedForm() const { return m_SerializedForm; }

    // The packer's way to store programs: the engine's own write stores none. Not owned; the
    // caller keeps it alive until the shader is written.
    void SetProgramsToWrite(const ShaderStoredPrograms* programs) { m_ProgramsToWrite = programs; }

    static int32_t GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int32_t lod);
    static const core::string& GetGlobalRenderPipeline();
    static void SetGlobalRenderPipeline(const core::string& name);

    // Drawing found no usable programs: reset to the error shader, or re-evaluate after the
    // removal of unsupported variants. Processed once per frame.
    static void QueueForErrorReset(Shader* shader);
    static void QueueForReevaluation(Shader* shader);
    static void ProcessPendingChanges();

private:
    friend void LoadErrorShader();
    friend void ReleaseErrorPlaceholder();
    friend class ShaderPendingChanges;

    void TakeErrorPlaceholder();
    void DestroyParsedForm();
    void DestroySerializedForm();
    void FindShadowCaster();
    void ChooseSubShadersAndShadowCaster();

    ParsedShader* m_ParsedForm;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_PlatformBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
    bool m_BeingParsed = false;
    SerializedShader* m_SerializedForm = nullptr;
    const ShaderStoredPrograms* m_ProgramsToWrite = nullptr;
    // What the last read and the parse after it added to the shader registries: one allowance.
    ShaderRegistryGrowth m_RegistryGrowth;
};

// Logs, once per growth record, that a shader or material was refused new registry entries,
// naming it and the file it was read from.
void ReportObjectRegistryGrowth(ShaderRegistryGrowth& growth, const Object& object, const char* objectKind, const char* objectName);

// The builder of runtime forms: null when it cannot build one. The engine's own builder
// (CreateParsedShader) serves unless a test puts a stand-in here; null restores the engine's.
typedef ParsedShader* (*ParsedShaderBuilder)(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
void SetParsedShaderBuilder(ParsedShaderBuilder builder);

// Materials built for a shader (null: every material) switch to the error shader and drop their
// cached pass states. Installed by the materials.

// The removal of unsupported sub-shaders that re-evaluation runs. Installed by the pass code.
typedef void (*UnsupportedSubShaderRemoval)(ParsedShader& parsed);
void SetUnsupportedSubShaderRemoval(UnsupportedSubShaderRemoval removal);
// Installs the pass code's removal (with the shader class).
void InstallUnsupportedSubShaderRemoval();

// The last pass a script set for immediate drawing: its shader and pass index (-1 for none).
struct LastSetPassRecord
{
    InstanceID shader = kInstanceIDNone;
    int32_t passIndex = -1;
};
LastSetPassRecord& GetLastSetPassRecord();

// The built-in shaders, from the built-in resources.
Shader* GetErrorShader();
void LoadErrorShader();
Shader* GetErrorShaderIfLoaded();
Shader* GetClearShader();
// The runtime form unsupported shaders share; null until the error shader is loaded.
ParsedShader* GetErrorPlaceholder();
// Engine clean-up.
void ReleaseErrorPlaceholder();
