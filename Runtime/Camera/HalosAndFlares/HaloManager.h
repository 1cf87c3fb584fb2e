#pragma once
// The process-wide list of halos: glow sprites at a transform's position, from `Halo` components
// and from lights with their halo switched on. Once per camera render the forward loop asks the
// manager to draw every halo the camera sees: halos at least one radius in front of the camera
// and on a layer of its culling mask are copied into batches of 64, turned into triangle-strip
// fans by geometry jobs straight into the device's dynamic buffer, and drawn with one pass
// application and one draw.
//
// Handles: a new entry gets the last entry's handle + 1 (1 for an empty list), so handles are
// unique among live entries; 0 means "no entry". Unknown handles are ignored by Update and Remove.
//
// Threads: Add, Update and Remove on the main thread; RenderHalos on the thread that renders the
// camera; the fill jobs read only the batches copied for them.
#include <cstdint>
#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class Material;
class Transform;
struct CullResults;
struct ShaderPassContext;

struct HaloEntry
{
    explicit HaloEntry(int32_t inHandle = 0);

    Transform* transform;
    Vector3f worldPosition;
    Vector3f viewPosition;
    ColorRGBA32 color;
    // World-space radius.
    float size;
    int32_t handle;
    uint32_t layerBit;
};

// Halos per batch, and vertices per halo: a fan of 8 triangles as one strip with doubled centres
// at both ends that join consecutive halos.
const int32_t kHalosPerBatch = 64;
const int32_t kHaloVertexCount = 21;
const uint32_t kHaloVertexStride = 24;

// The halos of one fill job, with what the fill needs of the camera.
struct HaloBatch
{
    HaloEntry entries[kHalosPerBatch];
    Vector3f cameraPosition;
    int32_t count;
    // The camera renders in stereo: vertices in world space instead of view space.
    uint8_t worldSpace;
};

// Writes the batch's halos (21 vertices of 24 bytes each, consecutive) into vertices.
// linearColorSpace converts the colours' r, g and b from gamma to linear; swapRedBlue stores
// colours as b, g, r, a.
void FillHaloBatchVertices(const HaloBatch& batch, void* vertices, bool linearColorSpace, bool swapRedBlue);

class HaloManager
{
public:
    HaloManager();
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // Appends a fresh entry and answers its handle.
    int32_t Add();
    void Update(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerBit, float size);
    void Remove(int32_t handle);

    // At least one entry, and the cull results carry no replacement shader.
    bool HasHalosToRender(const CullResults& results) const;
    // Draws every visible halo for the render manager's current camera; `view` is its
    // world-to-camera matrix. The device's view and world matrices are the same afterwards.
    void RenderHalos(const CullResults& results, ShaderPassContext& context, const Matrix4x4f& view, EffectPassApplier applyPass = &ApplyEffectPass);

    size_t GetEntryCount() const { return m_Entries.size(); }
    const HaloEntry& GetEntry(size_t index) const { return m_Entries[index]; }
    // The entry of a handle; null when none has it.
    const HaloEntry* FindEntry(int32_t handle) const;

private:
    HaloEntry* Find(int32_t handle);

    dynamic_array<HaloEntry> m_Entries;
    // The halo or flare material, by instance id.
    InstanceID m_Material;
};

// Made by the render manager's Create, destroyed by its Destroy.
void CreateHaloManager();
void DestroyHaloManager();
// Null before CreateHaloManager and after DestroyHaloManager.
HaloManager* GetHaloManager();

// What the forward loop runs after its opaque objects.
void RenderHalosForCamera(CullResults& results, Camera* camera);
