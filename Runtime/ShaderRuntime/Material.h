#pragma once
// The material asset (persistent type 21): one shader and values for its properties, enabled
// keywords, tag overrides, disabled passes and an optional render queue.
//
// Values live in two layers. The saved properties are what files hold and scripts edit; they
// survive shader changes, including values the current shader lacks. The runtime data is built
// lazily from the shader's defaults overlaid with the saved values, and is shared by reference
// with whoever takes a frame snapshot; the material copies it before writing while anyone else
// holds it (copy on write), so a snapshot never changes under its holder.
//
// Threads: created, edited, built and destroyed on the main thread. Job threads may only take
// references to data that is already built (TryAcquireBuiltSharedData), and only while the main
// thread edits no material (render preparation).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"

template<class T, size_t Align> class dynamic_array;
class Shader;
class ShaderPass;
class SharedMaterialData;
class Texture;
struct Matrix4x4f;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct Vector4f;

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject)
public:
    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;

    // ---- Runtime data ----
    void UnshareMaterialData();
    void BuildProperties();
    void UpdateStateKeys();
    // Ensured built and its keys current; the caller releases the reference it gets.
    SharedMaterialData* AcquireSharedMaterialData();
    // For job threads during render preparation: built, current data with one more reference,
    // or null (the caller falls back to the main thread). Never builds.
    SharedMaterialData* TryAcquireBuiltSharedData();
    // Null before the first awake, reset or read.
    SharedMaterialData* GetSharedMaterialData() const { return m_SharedMaterialData; }
    void ClearRuntimeData();
    void InvalidateStatesForProperty(FastPropertyName name);
    void EnsureBuilt();

    // ---- Shader ----
    // The shader, or the error shader when the reference is empty or does not resolve.
    Shader* GetShader() const;
    InstanceID GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    void ResetForNewShader();
    // Every live material built for `shader` (null: built for no shader) takes the error shader
    // instead; all of them drop their cached pass states.
    static void ReplaceDestroyedShader(Shader* shader);
    uint32_t ComputeCRC() const;

    // ---- Property writes ----
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetColor(FastPropertyName name, const Vector4f& value) { SetVector(name, value); }
    void SetVectorComponent(FastPropertyName name, int component, float value);
    // The sheet only: nothing is saved.
    void SetSheetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetBuffer(FastPropertyName name, uint32_t handle);
    void SetFloatArray(FastPropertyName name, const float* values, int32_t count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count);
    void SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int32_t count);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureScaleAndOffset(FastPropertyName name, const float scale[2], const float offset[2]);
    // Components 0 and 1 are the scale, 2 and 3 the offset.
    void SetTextureScaleOrOffsetComponent(FastPropertyName name, int component, float value);

    // ---- Property reads (never change saved values) ----
    bool HasProperty(FastPropertyName name);
    float GetFloat(FastPropertyName name);
    // (0, 0, 0, 0) when absent; gamma-flagged colours come back in gamma space.
    Vector4f GetColor(FastPropertyName name);
    void GetMatrix(FastPropertyName name, Matrix4x4f& out);
    // The saved entry's texture (loading it when needed); the sheet is not consulted.
    Texture* GetTexture(FastPropertyName name) const;
    // Scale x, scale y, offset x, offset y.
    Vector4f GetTextureScaleAndOffset(FastPropertyName name);

    // ---- Passes ----
    int32_t GetPassCount() const;
    // "" (logged) for an index outside the passes.
    core::string GetPassName(int32_t passIndex) const;
    // Case-sensitive; -1 when no pass has the name.
    int32_t FindPass(const char* passName) const;
    // -1, applying nothing, when the indices lie outside the shader's passes.
    int32_t SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, bool allowCache);
    // The material's keywords join the context's for the application only.
    int32_t SetPassWithShader(ShaderPass* pass, ShaderPassContext& context, Shader* shader, int32_t passIndex, bool allowCache);

    // ---- Render queue and switches ----
    int32_t GetActualRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool doubleSided) { m_DoubleSidedGI = doubleSided; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    void SetEnableInstancingVariants(bool enable);

    // ---- Keywords ----
    void EnableKeyword(const char* name);
    // Unknown names are not registered: there is nothing to disable.
    void DisableKeyword(const char* name);
    // False for names never registered; asking registers nothing.
    bool IsKeywordEnabled(const char* name) const;
    void GetShaderKeywords(dynamic_array<core::string, 16>& names) const;
    void SetShaderKeywords(const dynamic_array<core::string, 16>& names);
    void SetKeywordSet(const ShaderKeywordSet& keywords);
    const core::string& GetShaderKeywordsText() const { return m_ShaderKeywords; }

    // ---- Tags and pass enabling ----
    // An empty value removes the override.
    void SetOverrideTag(const char* tag, const char* value);
    void SetOverrideTagID(int32_t tag, int32_t value);
    // The override, else the shader's tag, else `defaultValue`; asking registers nothing.
    core::string GetTag(const char* tag, bool searchFallbacks, const char* defaultValue) const;
    void SetShaderPassEnabled(const char* passName, bool enabled);
    bool GetShaderPassEnabled(const char* passName) const;

    // ---- Creation and copies ----
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(Material& source, uint32_t hideFlags);
    void CopyPropertiesFromMaterial(Material& source);
    void CopySettingsFromOther(Material& source);
    // The owner's private instance of `material` (null: the default pipeline material); the caller
    // stores it in the owner's slot so that the next request returns it unchanged.
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool suppressWarning);
    InstanceID GetOwnerInstanceID() const { return m_OwnerInstanceID; }

    // ---- Built-in materials ----
    static Material* GetDefaultMaterial();
    static void CreateDefaultMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetStandardMaterial();
    static Material* GetDefaultPipelineMaterial();
    static void InitializeClass();
    static void CleanupClass();

    TovanPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const TovanPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

protected:
    // The runtime data, created when missing; never shared with a held snapshot afterwards.
    SharedMaterialData& WritableData();
    // WritableData for this class's property writes: data that only this material holds is
    // answered inline (the common case of a write), anything else goes through WritableData.
    SharedMaterialData& UnsharedData();
    void CreateRuntimeDataIfMissing();
    // The parsed form of the resolved m_Shader (no error shader), or null.
    Shader* GetResolvedShaderWithParsedForm() const;
    // m_Shader resolved, without the id map lookup while the built data records it.
    Shader* GetResolvedShaderFast() const;
    // The text form follows the set; the state keys must be recomputed.
    void KeywordsChanged(SharedMaterialData& data);
    // The common steps of the property setters before the sheet is written.
    ShaderPropertySheet& PrepareSheetWrite();
    // InvalidateStatesForProperty, inlined into this class's setters.
    void InvalidateStatesAfterWrite(FastPropertyName name);
    // The stored form's completion of the saved properties from the shader.
    void AddShaderPropertiesBeforeWrite();
    template<class TransferFunction> void TransferRuntimeTables(TransferFunction& transfer);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    InstanceID m_OwnerInstanceID = kInstanceIDNone;
    TovanPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    SharedMaterialData* m_SharedMaterialData = nullptr;
    // What the last read and the awake after it added to the shader registries: one allowance.
    ShaderRegistryGrowth m_RegistryGrowth;
};

// Render preparation: while it runs, job threads may take snapshots of built materials
// (TryAcquireBuiltSharedData) and no material is edited; both are asserted. Main thread.
void BeginMaterialRenderPreparation();
void EndMaterialRenderPreparation();
bool IsMaterialRenderPreparationActive();

// Whether a type is a class whose instances clone themselves (procedural materials): the exact
// class and its clone operation, installed by that class's owner.
typedef Material* (*MaterialCloneFunction)(Material& source);
void SetProceduralMaterialClass(const RTTI* type, MaterialCloneFunction clone);

// The render pipeline's default material of a kind (0: the ordinary one); null while no render
// pipeline is active. Installed by the render pipeline code.
typedef Material* (*RenderPipelineDefaultMaterialQuery)(int32_t kind);
void SetRenderPipelineDefaultMaterialQuery(RenderPipelineDefaultMaterialQuery query);
Material* GetRenderPipelineDefaultMaterial(int32_t kind);
