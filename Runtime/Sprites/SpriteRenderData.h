#pragma once
// Everything a sprite is drawn from: the texture it samples, where its pixels lie in it, how
// sprite-space positions map to texture coordinates, the packing settings, and its geometry in a
// reference-counted shared mesh data record. Copies share the record; every writer makes it
// private first (copy-on-write), so a reader holding a reference never sees geometry change.
//
// Threads: the value fields and the dirty flags belong to the main thread; readers on other
// threads take their own reference with AcquireSharedData.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"

struct SharedMeshData;
struct MeshGpuBuffers;
class VertexData;

// Resizes vertex data to n vertices with exactly the position and first texture coordinate
// channels, all in one stream: the layout of every sprite mesh.
void ResizeSpriteVertexData(VertexData& data, uint32_t vertexCount);

// settingsRaw: bit 0 packed, bit 1 packing mode (1 rectangle), bits 2-5 packing rotation, bit 6
// tight mesh requested. Other bits are kept as they come.
enum SpriteSettingsBits : uint32_t
{
    kSpritePackedBit = 1u << 0,
    kSpritePackingModeRectangleBit = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << kSpritePackingRotationShift,
    kSpriteTightMeshBit = 1u << 6,
};

class SpriteRenderData
{
public:
    SpriteRenderData();
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();
    // Drops the geometry reference; a second call finds nothing and does nothing.
    void ReleaseResources();

    // A new reference on the geometry (the caller releases it), null after ReleaseResources.
    SharedMeshData* AcquireSharedData() const;
    // The same after making the geometry private to this render data.
    SharedMeshData* AcquireWritableSharedData();

    // The four-vertex quad of rect around the pivot (pivotOffset: the pivot's pixel distance
    // from the rectangle's centre), in units of pixelsToUnits, with one sub-mesh appended.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& pivotOffset, float pixelsToUnits);
    // The tight mesh of the visible pixels of rect in the texture (or of the given outlines, in
    // pixels around the rectangle's centre); a result without triangles falls back to the quad.
    // outTextureRect gets the outlines' bounds in the pixel rectangle's frame.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& pivotOffset, int32_t extrude, Rectf& outTextureRect, bool isPolygon,
        float pixelsToUnits, float detail, const dynamic_array<dynamic_array<Vector2f>>* outlines);
    // Geometry override: points in pixels from the sprite rectangle's origin, placed around the
    // sprite's normalised pivot in units of pixelsToUnits.
    void SetVertexPositions(const Vector2f* points, size_t count, const Rectf& spriteRect, const Vector2f& pivot, float pixelsToUnits);
    void SetIndices(const uint16_t* indices, size_t count);
    // Regenerates the first texture coordinates from the positions when uvDirty (or force) is
    // set and the texture resolves; clears uvDirty and sets uploadDirty.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect);

    // Device buffers: one vertex buffer per used stream ("Sprite-Mesh-VB") and the index buffer
    // ("Sprite-Mesh-IB"), rebuilt when uploadDirty is set. A buffer set that render nodes still
    // hold is given up for a fresh one, and its buffers are deleted once the last holder lets go.
    void UploadMesh();
    // Drops the device buffers (giving up a held set as above); the next preparation regenerates
    // texture coordinates and uploads again.
    void InvalidateMesh();
    // The device buffer set with one more reference for the caller; null after ReleaseResources.
    MeshGpuBuffers* AcquireMeshBuffers() const;
    // Buffer sets and geometry ready to draw: a buffer set exists and neither flag is set.
    bool IsReady() const { return m_MeshBuffers != nullptr && !uploadDirty && !uvDirty; }

    // n vertices with exactly the position and first texture coordinate channels, in one stream.
    void ResizeVertices(uint32_t vertexCount);
    // 2 * n index bytes; a large enough capacity stays, a small one grows to exactly that.
    void ResizeIndices(uint32_t indexCount);

    // Stored as "SpriteRenderData" (version 2): the texture references, the sub-meshes, index
    // bytes and vertex data of the geometry, then the placement fields. A read whose sub-mesh
    // ranges or indices fall outside the stored geometry empties it with one warning.
    DECLARE_SERIALIZE(SpriteRenderData)

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    // (-1, -1): not set by an atlas.
    Vector2f atlasRectOffset;
    // Pixels per sprite unit along u, pixel offset along u, the same along v.
    Vector4f uvTransform;
    float downscaleMultiplier;
    uint32_t settingsRaw;
    uint8_t uvDirty;
    uint8_t uploadDirty;

private:
    void MakeSharedDataPrivate();
    // After a read: every sub-mesh range within the index bytes and vertices, every index below
    // the vertex count; otherwise the geometry is emptied with one warning.
    void CheckStoredGeometry();
    // Makes the buffer set private and empty: emptied in place when only this render data holds
    // it, else given up for a new one.
    void TakeEmptyMeshBuffers();
    SharedMeshData* m_SharedData;
    MeshGpuBuffers* m_MeshBuffers;
};

// Sizes the geometry's index bytes to n 16-bit indices; a large enough capacity stays, a small one
// grows to exactly that.
void ResizeSpriteIndices(SharedMeshData& shared, uint32_t indexCount);

// How sprite-space positions map to texture coordinates under a render data's placement on its
// texture: pixels per unit and offsets from uvTransform, the texture's size, the packing
// rotation's flips of u and v inside the texture rectangle, then the downscale multiplier.
struct SpriteTexCoordMapping
{
    float width, height;
    float uMin, uMax, vMin, vMax;
    Vector4f uvTransform;
    float downscaleMultiplier;
    uint32_t rotation;
    Vector2f At(float x, float y) const;
};
// False, with out untouched, for a packing rotation above 3 (no mapping is defined for it).
bool MakeSpriteTexCoordMapping(const SpriteRenderData& rd, const Texture2D& texture, const Vector2f& pivot, const Rectf& spriteRect,
    SpriteTexCoordMapping& out);

// Deletes the buffers of given-up buffer sets that no render node holds any more and frees them.
// Runs at every upload and invalidation (so at the latest with the next frame's preparation) and
// when the sprite library goes. Main thread.
void ReleaseRetiredSpriteMeshBuffers();
