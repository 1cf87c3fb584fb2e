#pragma once
// A render texture whose contents shaders produce instead of cameras: it is initialised (from a
// colour, a texture or a material) and then updated by drawing its update material into zones
// of the texture, for each cube face or volume slice. The update manager decides when and in what
// order; this class keeps the settings and prepares what the manager draws (zone arrays cut into
// batches of at most kMaxZonesPerBatch, the second buffer, the dependency sets).
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"

class Material;

enum CustomRenderTextureUpdateMode : int32_t
{
    kCRTUpdateOnLoad = 0,
    kCRTUpdateRealtime = 1,
    kCRTUpdateOnDemand = 2,
};

enum CustomRenderTextureInitSource : int32_t
{
    kCRTInitFromTextureAndColor = 0,
    kCRTInitFromMaterial = 1,
};

enum CustomRenderTextureZoneSpace : int32_t
{
    kCRTZoneSpaceNormalized = 0,
    kCRTZoneSpacePixel = 1,
};

// One update zone, laid out as it is stored (36 bytes with the padding after needSwap).
struct UpdateZoneInfo
{
    Vector3f updateZoneCenter = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f updateZoneSize = Vector3f(1.0f, 1.0f, 1.0f);
    float rotation = 0.0f;
    int32_t passIndex = -1;      // -1: the texture's default pass
    bool needSwap = false;       // the double buffer is exchanged before this zone is drawn

    DECLARE_SERIALIZE_NO_PPTR(UpdateZoneInfo)
};
static_assert(sizeof(UpdateZoneInfo) == 36, "the stored zone layout");

// Consecutive drawn zones that share one pass: one draw call.
struct UpdateZoneBatch
{
    int32_t pass;
    int32_t zoneCount;
    bool needSwap;
};

// The shader arrays the update shaders read hold this many zones.
inline constexpr int kMaxZonesPerBatch = 16;

class CustomRenderTexture final : public RenderTexture
{
    DECLARE_OBJECT_CLASS(CustomRenderTexture, RenderTexture)
public:
    CustomRenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    PPtr<Material> GetMaterialRef() const { return m_Material; }
    PPtr<Material> GetInitMaterialRef() const { return m_InitMaterial; }
    PPtr<Texture> GetInitTextureRef() const { return m_InitTexture; }
    int GetInitSource() const { return m_InitSource; }
    int GetInitializationMode() const { return m_InitializationMode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    const ColorRGBAf& GetInitColor() const { return m_InitColor; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    int GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    int GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    uint32_t GetShaderPass() const { return m_ShaderPass; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    bool GetDoubleBuffered() const { return m_DoubleBuffered; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    const dynamic_array<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }

    // Setters that change what the manager's lists hold ask it to refresh them for this texture.
    void SetMaterial(PPtr<Material> material);
    void SetInitializationMaterial(PPtr<Material> material);
    void SetInitializationTexture(PPtr<Texture> texture);
    void SetInitializationSource(int source);
    void SetInitializationColor(const ColorRGBAf& color);
    void SetUpdateMode(int mode);
    void SetInitializationMode(int mode);
    // A pass the update material does not have is logged and replaced by 0.
    void SetShaderPass(uint32_t pass);
    void SetCubemapFaceMask(uint32_t mask);
    // Negative and NaN periods are stored as 0.
    void SetUpdatePeriod(float seconds);
    // Converts the stored zones into the new space.
    void SetUpdateZoneSpace(int space);
    // The second buffer follows in the next frame's preparation.
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    void SetWrapUpdateZones(bool wrap);
    void SetUpdateZones(const UpdateZoneInfo* zones, int count);
    void ClearUpdateZones();

    // Script requests, handed to the update manager: update count times, initialise once.
    void Update(int count);
    void Initialize();

    // ---- What the update manager draws ----
    // The second buffer while double buffered (null until the first frame creates it), else this.
    RenderTexture* GetUpdateTarget();
    RenderTexture* GetSecondBuffer() const { return m_SecondBuffer; }
    // The second buffer's contents copied into this texture when double buffered.
    void CopyDoubleBufferToTexture();
    bool UsesInitializationMaterial() const;
    bool IsDefaultPass(int pass) const { return pass == -1 || uint32_t(pass) == m_ShaderPass; }
    float GetElapsedTime() const { return m_ElapsedTime; }
    void ResetElapsedTime() { m_ElapsedTime = 0.0f; }
    // Once per frame: time, surfaces, zone arrays, the second buffer and, when a material
    // changed, the dependencies (which queue one update).
    void PrepareForFrame(float deltaTime);
    void BuildUpdateZoneArrays();
    const dynamic_array<UpdateZoneBatch>& GetZoneBatches() const { return m_ZoneBatches; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<float>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }

    // ---- Dependencies: the custom render textures this one samples, and those sampling it ----
    void RebuildDependencies();
    void ClearDependencies();
    void ClearDependents();
    const dynamic_array<InstanceID>& GetDependencies() const { return m_Dependencies; }
    const dynamic_array<InstanceID>& GetDependents() const { return m_Dependents; }
    // Every custom render texture reached through the dependencies, in ascending id order,
    // without the texture itself.
    static void GetAllDependencies(const CustomRenderTexture* texture, dynamic_array<InstanceID>& result);

private:
    void RefreshManagerLists();
    bool HaveMaterialsChanged() const;
    void AddUpdateZone(const Vector4f& center, const Vector4f& sizeAndRotation, int primitiveID, int pass, bool needSwap);
    // Repeats a zone reaching over an edge on the opposite side, so that updates tile.
    void AddWrappedUpdateZones(const UpdateZoneInfo& zone, int primitiveID);
    void SyncDoubleBuffer();
    void CreateDoubleBuffer();
    void DestroyDoubleBuffer();
    void AddDependencyOn(CustomRenderTexture& other);
    // Scales the stored zones into m_UpdateZoneSpace from the other space.
    void ConvertUpdateZonesToSpace();

    PPtr<Material> m_Material;
    uint32_t m_ShaderPass = 0;
    uint32_t m_MaterialCRC = 0;
    int32_t m_InitSource = kCRTInitFromTextureAndColor;
    PPtr<Material> m_InitMaterial;
    uint32_t m_InitMaterialCRC = 0;
    int32_t m_InitializationMode = kCRTUpdateOnDemand;
    ColorRGBAf m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    PPtr<Texture> m_InitTexture;
    int32_t m_UpdateMode = kCRTUpdateOnLoad;
    float m_UpdatePeriod = 0.0f;
    float m_ElapsedTime = 0.0f;
    int32_t m_UpdateZoneSpace = kCRTZoneSpaceNormalized;
    int32_t m_CurrentUpdateZoneSpace = kCRTZoneSpaceNormalized;
    dynamic_array<UpdateZoneBatch> m_ZoneBatches;
    dynamic_array<UpdateZoneInfo> m_UpdateZones;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<float> m_ZonePrimitiveIDs;
    bool m_ZonesDirty = true;
    uint32_t m_CubemapFaceMask = 0xFFFFFFFFu;
    bool m_DoubleBuffered = false;
    RenderTexture* m_SecondBuffer = nullptr;
    bool m_WrapUpdateZones = false;
    dynamic_array<InstanceID> m_Dependencies;   // sorted, no duplicates
    dynamic_array<InstanceID> m_Dependents;     // sorted, no duplicates
};
