/*
 * Builds sprite geometry in one frame, pixels from the lower left of the whole-pixel rectangle
 * that covers the request. GenerateSpriteOutline fills an OutlineGenerator either from the
 * caller's outlines or by tracing pixels fetched with ReadRectPixels. It then reads the results
 * back in turn: outlines shifted to the pivot, a mesh through WriteMesh, and bounds. The offsets
 * cx and cy are shared by the returned outlines and the mesh, so both are placed around the same
 * pivot. Outputs are written as the work proceeds, so an early return leaves the later ones as the
 * caller passed them.
 */
#include "Runtime/Sprites/SpriteOutline.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Sprites/SpriteRenderData.h"

namespace
{
const float kOutlineOffset = 1.0f;

// The rectangle's pixels alone, rows bottom to top: a block read of only those rows.
bool ReadRectPixels(const Texture2D& texture, int32_t x0, int32_t y0, int32_t w, int32_t h, dynamic_array<ColorRGBA32>& pixels)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr || data->data.empty())
        return false;
    // A failed allocation shows as a size mismatch, which is caught before anything is written to
    // the array.
    pixels.resize_uninitialized(size_t(w) * size_t(h));
    if (pixels.size() != size_t(w) * size_t(h))
        return false;
    // Pixels stored as the tracer takes them are copied row by row instead of one at a time.
    if (data->format == TextureFormat::RGBA32 && data->imageCount > 0 && data->mipCount > 0 && x0 >= 0 && y0 >= 0 &&
        int64_t(x0) + w <= data->width && int64_t(y0) + h <= data->height &&
        (uint64_t(y0) + uint64_t(h)) * uint64_t(data->width) * 4 <= data->data.size())
    {
        // The bounds were tested in 64 bits, so large coordinates cannot wrap. With a texture 256
        // wide, x0 = 8 and y0 = 4, the first row starts at byte (4 * 256 + 8) * 4 = 4128.
        const uint8_t* level = data->GetImagePixels(0);
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(pixels.data() + size_t(row) * size_t(w), level + (size_t(y0 + row) * size_t(data->width) + size_t(x0)) * 4,
                size_t(w) * 4);
        return true;
    }
    // Other formats, and rectangles that fail the test above, go through the texture's own block
    // read, whose result becomes this function's result.
    return texture.GetPixels32Block(x0, y0, w, h, 0, pixels.data(), 0);
}

void WriteMesh(const OutlineGenerator& generator, const SpriteOutlineRequest& request, float cx, float cy, SharedMeshData& mesh)
{
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.GenerateMesh(vertices, indices, !request.isPolygon);
    // Indices are 16 bits wide, so a larger mesh could not address all its vertices. Clearing both
    // arrays skips the geometry write below and gives the sub-mesh zero counts.
    if (vertices.size() > kMaxSpriteMeshVertices)
    {
        WarningStringFormat("A tight sprite mesh would need %u vertices, more than %u; the sprite keeps a quad.", uint32_t(vertices.size()),
            kMaxSpriteMeshVertices);
        vertices.clear();
        indices.clear();
    }
    if (!indices.empty())
    {
        VertexData& data = mesh.m_VertexData;
        ResizeSpriteVertexData(data, uint32_t(vertices.size()));
        mesh.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
        // If either array did not reach its size, nothing is copied and no sub-mesh is added.
        if (data.GetVertexCount() != vertices.size() || mesh.m_IndexBuffer.size() != indices.size() * 2)
            return;
        uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            // Moves the pivot to the origin and scales pixels to units: with cx = 32 and 100
            // pixels per unit, x = 0 becomes -0.32.
            const float p[3] = {(vertices[i].x - cx) / request.pixelsToUnits, (vertices[i].y - cy) / request.pixelsToUnits, 0.0f};
            std::memcpy(positions + i * stride, p, sizeof(p));
        }
        // Reversing the whole list turns each triangle around: 0 1 2 3 4 5 becomes 5 4 3 2 1 0,
        // the same two triangles with opposite winding.
        std::reverse(indices.begin(), indices.end());
        std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    }
    SubMesh subMesh;
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = uint32_t(vertices.size());
    mesh.m_SubMeshes.push_back(subMesh);
}
}

// Detail and simplification run in opposite directions: 0.25 gives 0.75, and 1 or more gives 0.
// Negative values pass through unchanged because they select the automatic mode.
float SpriteDetailToSimplification(float detail)
{
    if (detail < 0.0f)
        return detail;
    return 1.0f - std::min(detail, 1.0f);
}

int32_t SpriteExtrudeToDilation(int32_t extrude)
{
    if (extrude == 0)
        return 1;
    // The unsigned comparison sends negative values to the upper limit too, since -1 becomes
    // 4294967295.
    return uint32_t(extrude) > 32u ? 32 : extrude;
}

void GenerateSpriteOutline(const SpriteOutlineRequest& request, SpriteOutlines* outlines, SharedMeshData* mesh, Rectf* outBounds,
    Vector4f* outUVTransform)
{
    if (request.texture == kInstanceIDNone)
        return;
    Object* object = DereferenceInstanceID(request.texture);
    if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetTypeStatic()))
        return;
    const Texture2D& texture = *static_cast<const Texture2D*>(object);
    int32_t x0, y0, x1, y1;
    // A true result from RectToPixelBounds stops the work, as does an empty pixel rectangle, so w
    // and h are at least 1 from here on.
    if (RectToPixelBounds(texture.GetDataWidth(), texture.GetDataHeight(), request.rect, x0, y0, x1, y1) || x1 <= x0 || y1 <= y0)
        return;
    const int32_t w = x1 - x0, h = y1 - y0;
    // For a rectangle at x = 10, 64 wide, with a pivot offset of 0, cx is 32 and the transform's u
    // offset is 42, the texture pixel under the pivot.
    const float cx = (request.pivotOffset.x + 0.5f * float(w)) - (request.rect.x - float(x0));
    const float cy = (float(h) * 0.5f + request.pivotOffset.y) - (request.rect.y - float(y0));
    if (outUVTransform != nullptr)
        *outUVTransform = Vector4f(request.pixelsToUnits, request.rect.x + cx, request.pixelsToUnits, cy + request.rect.y);

    OutlineGenerator generator;
    if (outlines != nullptr && !outlines->empty())
    {
        for (const dynamic_array<Vector2f>& given : *outlines)
        {
            Outline& path = generator.GetOutlines().emplace_back();
            // Given points are relative to the centre, so half the size is added: in a 64 by 32
            // rectangle (-32, -16) becomes (0, 0).
            for (const Vector2f& p : given)
                path.points.push_back(OutlinePoint(p.x + 0.5f * float(w), p.y + 0.5f * float(h)));
            path.SetSize(w, h);
        }
    }
    else
    {
        dynamic_array<ColorRGBA32> pixels(kMemDefault);
        if (!ReadRectPixels(texture, x0, y0, w, h, pixels))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
            return;
        }
        generator.GenerateFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, request.alphaTolerance, request.holeDetection,
            SpriteDetailToSimplification(request.detail), kOutlineOffset, SpriteExtrudeToDilation(request.extrude), request.simplificationMode);
        if (outlines != nullptr)
        {
            // The caller's list is empty on this path, so the traced outlines replace nothing.
            outlines->resize(generator.GetOutlines().size());
            for (size_t i = 0; i < outlines->size(); ++i)
            {
                dynamic_array<Vector2f> outline(kMemDynamicArray);
                for (const OutlinePoint& p : generator.GetOutline(int32_t(i)).points)
                    outline.push_back(Vector2f(p.x - cx, p.y - cy));
                (*outlines)[i].swap(outline);
            }
        }
    }
    if (mesh != nullptr)
        WriteMesh(generator, request, cx, cy, *mesh);
    // Without bounds from the generator, the whole pixel rectangle stands in.
    if (outBounds != nullptr && !generator.GetBounds(*outBounds))
        *outBounds = Rectf(0, 0, float(w), float(h));
}
