/*
 * Finds the texture coordinate at a hit point. A collider that supplies a texture-coordinate scale
 * is answered from the hit position alone; a mesh collider has its triangle's corners looked up,
 * checked against the vertex count and blended. Each failed check ends in (0, 0), so a caller
 * cannot tell failure from a real zero coordinate.
 */
#include "Modules/Physics/RaycastTexCoord.h"

#include "Modules/Physics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The UV set to read, or -1 when the mesh has none that holds float pairs.
int UvChannel(const Mesh& mesh, int32_t wanted)
{
    const VertexData& data = mesh.GetVertexData();
    int channel = kShaderChannelTexCoord0;
    if (wanted == 1 && (data.GetChannelMask() & (1u << kShaderChannelTexCoord1)) != 0)
        channel = kShaderChannelTexCoord1;
    const ChannelInfo& info = data.GetChannel(channel);
    // UvAt reads two raw floats, so the format, the dimension and the pointer must be confirmed
    // here first.
    const bool usable = (data.GetChannelMask() & (1u << channel)) != 0 && info.format == kChannelFormatFloat && info.dimension >= 2 &&
                        data.GetChannelPointer(channel) != nullptr;
    return usable ? channel : -1;
}

Vector2f UvAt(const VertexData& data, int channel, uint32_t vertex)
{
    // The index is widened before multiplying, so the byte offset of a large mesh does not
    // overflow 32 bits.
    const float* uv = reinterpret_cast<const float*>(data.GetChannelPointer(channel) + size_t(vertex) * data.GetChannelStride(channel));
    return Vector2f(uv[0], uv[1]);
}
} // namespace

Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t triangle, int32_t channel)
{
    Vector2f scale;
    if (collider && collider->GetHitTexCoordScale(scale))
    {
        Transform* transform = collider->GetGameObjectPtr() ? collider->GetGameObject().QueryComponent<Transform>() : nullptr;
        const Vector3f origin = transform ? transform->GetPosition() : Vector3f();
        // World z feeds the second coordinate, and the transform's rotation plays no part. Origin
        // (10, 0, 20), point (60, 5, 45) and scale 0.01 give (0.5, 0.25).
        return Vector2f((point.x - origin.x) * scale.x, (point.z - origin.z) * scale.y);
    }
    if (!collider || !collider->IsDerivedFrom(MeshCollider::GetTypeStatic()))
        return Vector2f();
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetSharedMesh();
    if (!mesh)
        return Vector2f();
    uint32_t corners[3];
    // The triangle index comes from the script: it may name no triangle, and stored index data
    // may name vertices the mesh does not have.
    if (!mesh->GetTriangle(triangle, corners))
        return Vector2f();
    for (uint32_t corner : corners)
        if (corner >= mesh->GetVertexCount())
            return Vector2f();
    const int uvChannel = UvChannel(*mesh, channel);
    if (uvChannel < 0)
        return Vector2f();
    const VertexData& data = mesh->GetVertexData();
    const Vector2f& b = barycentric;
    // The barycentric pair weighs corners 1 and 2, and corner 0 takes the rest: (0.25, 0.25)
    // leaves it 0.5.
    return UvAt(data, uvChannel, corners[1]) * b.x + UvAt(data, uvChannel, corners[2]) * b.y + UvAt(data, uvChannel, corners[0]) * (1.0f - b.x - b.y);
}
