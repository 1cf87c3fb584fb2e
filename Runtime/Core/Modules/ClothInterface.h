#pragma once
// What skinned renderers ask of the cloth module through GetClothInterface (null while the module
// is absent). The module derives its implementation from this class; a cloth is the module's
// object, which the renderer only carries and hands back.
#include <cstdint>

class Cloth;
class SkinnedMeshRenderer;
struct Vector3f;

class ClothInterface
{
public:
    virtual ~ClothInterface() = default;
    // The renderer's skinned vertices as the cloth's input: positions at vertices, normals and
    // tangents at their own addresses (null when the mesh has none), all with one stride. final
    // marks the input given once after the mesh changed rather than for a frame.
    virtual void SetSkinnedVertices(Cloth& cloth, const void* vertices, const void* normals, const void* tangents, int32_t stride,
                                    bool final) = 0;
    // The renderer is about to be skinned for the cloth.
    virtual void AboutToSkin(Cloth& cloth, SkinnedMeshRenderer& renderer) = 0;
    // The root pose of the renderer was recorded for this frame.
    virtual void PoseReady(Cloth& cloth) = 0;
    // Writes the simulated vertices of every renderer waiting for them back into its buffer.
    virtual void FinishPendingWriteBack() = 0;
    // The simulated cloth's box in world space.
    virtual void GetWorldBounds(const Cloth& cloth, Vector3f& center, Vector3f& extent) = 0;
};
