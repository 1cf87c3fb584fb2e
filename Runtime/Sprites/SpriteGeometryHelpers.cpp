/*
 * Turns triangle lists, rectangles, colours and side counts into the pieces sprite meshes are
 * built from. Most routines stand alone and write into storage the caller provides. The vertex
 * formats are the exception: they share a table of four pointers, which
 * RegisterSpriteVertexFormats must fill before GetSpriteVertexFormat can return a format. The
 * table of masks and the table of formats are indexed by the same function, so their order has to
 * agree.
 */
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// One side of a triangle. The key is equal for both directions, so neighbouring triangles meet on
// it, while from and to keep the direction: 5 to 2 has key 0x00020005.
struct Edge
{
    uint32_t key; // the smaller index in the high half, the larger in the low half
    uint16_t from, to;
};

// The position in this table is the FormatIndex result: 1 adds the normal, 2 the tangent, 3 both.
// Reordering the rows would hand out wrong formats.
const uint32_t kSpriteFormatMasks[4] = {
    kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0,
    kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0,
    kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0 | kChannelMaskTangent,
    kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0 | kChannelMaskTangent,
};
StaticVertexFormat* s_SpriteFormats[4] = {};

uint8_t ToByte(float c)
{
    // NaN fails the first comparison and becomes 0.
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    // Adding a half rounds to nearest: 0.5 gives 128, and 1 gives 255 without overflowing.
    return uint8_t(clamped * 255.0f + 0.5f);
}

// floor or ceil of v as int32, false when v is not a finite number in range.
bool ToInt(double v, int32_t& out)
{
    // Negated so that NaN is refused too. A double holds both int32 limits exactly, and converting
    // a value outside them would be undefined.
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX)))
        return false;
    out = int32_t(v);
    return true;
}

int32_t FormatIndex(uint32_t channelMask)
{
    return ((channelMask & kChannelMaskTangent) ? 2 : 0) + ((channelMask & kChannelMaskNormal) ? 1 : 0);
}
}

void BuildOutlineFromTriangles(const uint16_t* indices, int32_t indexCount, const void* positions, int32_t positionStride,
    int32_t vertexCount, dynamic_array<Vector2f>& outline)
{
    outline.clear();
    if (indexCount <= 0 || indexCount % 3 != 0 || indices == nullptr || positions == nullptr)
        return;
    // All indices are checked before any position is read, so a bad one leaves the outline empty,
    // not half built.
    for (int32_t i = 0; i < indexCount; ++i)
        if (int32_t(indices[i]) >= vertexCount)
            return;

    // Edges keyed by their unordered pair, sorted by key; a stable sort keeps the direction in
    // which each edge was first met at the front of its run.
    dynamic_array<Edge> edges(kMemTempAlloc);
    edges.reserve(size_t(indexCount));
    for (int32_t t = 0; t < indexCount; t += 3)
        for (int32_t k = 0; k < 3; ++k)
        {
            const uint16_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            edges.push_back(Edge{(uint32_t(std::min(a, b)) << 16) | std::max(a, b), a, b});
        }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.key < y.key; });
    dynamic_array<Edge> boundary(kMemTempAlloc);
    // Equal keys are neighbours after sorting. A run of one is an edge of a single triangle;
    // longer runs are interior and dropped.
    for (size_t i = 0; i < edges.size();)
    {
        size_t run = i + 1;
        while (run < edges.size() && edges[run].key == edges[i].key)
            ++run;
        if (run - i == 1)
            boundary.push_back(edges[i]);
        i = run;
    }

    // Swaps the edge that starts where the previous one ended into place. Triangles 0,1,2 and
    // 2,1,3 leave 0-1, 2-0, 1-3, 3-2, which become 0-1, 1-3, 3-2, 2-0, so the outline is 0, 1, 3,
    // 2. With no successor, the edge already at j starts the next chain.
    for (size_t j = 1; j < boundary.size(); ++j)
        for (size_t k = j; k < boundary.size(); ++k)
            if (boundary[k].from == boundary[j - 1].to)
            {
                std::swap(boundary[j], boundary[k]);
                break;
            }

    const uint8_t* base = static_cast<const uint8_t*>(positions);
    outline.reserve(boundary.size());
    for (const Edge& edge : boundary)
    {
        float xy[2];
        std::memcpy(xy, base + ptrdiff_t(edge.from) * positionStride, sizeof(xy));
        outline.push_back(Vector2f(xy[0], xy[1]));
    }
}

ColorRGBA32 ConvertColorToDeviceColor32(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        // Done on the floats, before rounding to bytes, to keep precision in dark colours.
        c.r = GammaToLinearSpace(c.r);
        c.g = GammaToLinearSpace(c.g);
        c.b = GammaToLinearSpace(c.b);
    }
    ColorRGBA32 out(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    // Without a device (no capabilities yet) the bytes keep their plain order.
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (caps != nullptr && caps->hasSwappedColorByteOrder)
        std::swap(out.r, out.b);
    return out;
}

bool RectToPixelBounds(int32_t width, int32_t height, const Rectf& rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    if (!ToInt(std::floor(double(rect.x)), x0) || !ToInt(std::floor(double(rect.y)), y0) ||
        !ToInt(std::ceil(double(rect.x + rect.width)), x1) || !ToInt(std::ceil(double(rect.y + rect.height)), y1))
    {
        // Some outputs may already be set when a later conversion fails, so all four are reset.
        x0 = y0 = x1 = y1 = 0;
        return true;
    }
    // One pixel of overhang is tolerated: on width 64, x 60.5 with width 4 ends at 65, is not
    // outside, and is cut to 64. The 64-bit sum cannot overflow. Negative starts are reported but
    // not clamped.
    const bool outside = x0 < 0 || y0 < 0 || int64_t(x1) > int64_t(width) + 1 || int64_t(y1) > int64_t(height) + 1;
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    return outside;
}

void WriteTiledSpriteUVs(uint8_t* destination, const uint8_t* end, int32_t destinationStride, const uint8_t* positions,
    int32_t positionStride, const Texture& texture, const Vector2f& P, const Vector4f& Q, float scale, const Vector4f& R,
    const Vector4f& S, const Vector2f& O, int32_t flipMode)
{
    // A stride of 0 or less would never bring destination up to end.
    if (flipMode < 0 || flipMode > 3 || destinationStride <= 0)
        return;
    const float W = float(texture.GetDataWidth()), H = float(texture.GetDataHeight());
    const float sx = R.x, ox = R.y, sy = R.z, oy = R.w;
    const float ax = ox - Q.z * P.x + S.z + O.x;
    const float uHigh = ax / W, uLow = (ax - S.z) / W;
    const float ay = oy - Q.w * P.y + S.w + O.y;
    const float vHigh = ay / H, vLow = (ay - S.w) / H;
    for (; destination < end; destination += destinationStride, positions += positionStride)
    {
        float xy[2];
        std::memcpy(xy, positions, sizeof(xy));
        float u = (xy[0] * sx + ox) / W, v = (xy[1] * sy + oy) / H;
        // Mirrors u between uLow and uHigh: with 0.25 and 0.5, a u of 0.3 becomes 0.45. Scaling
        // has to come afterwards, as both limits are unscaled.
        if (flipMode & 1)
            u = uHigh - u + uLow;
        if (flipMode & 2)
            v = vHigh - v + vLow;
        const float uv[2] = {u * scale, v * scale};
        std::memcpy(destination, uv, sizeof(uv));
    }
}

void RegisterSpriteVertexFormats()
{
    // Constructed, and so registered, on the first call, in the order of the masks; the formats
    // resolve when the graphics start.
    static StaticVertexFormat s_Formats[4] = {StaticVertexFormat(kSpriteFormatMasks[0]), StaticVertexFormat(kSpriteFormatMasks[1]),
        StaticVertexFormat(kSpriteFormatMasks[2]), StaticVertexFormat(kSpriteFormatMasks[3])};
    for (int32_t i = 0; i < 4; ++i)
        s_SpriteFormats[i] = &s_Formats[i];
}

const VertexFormat* GetSpriteVertexFormat(uint32_t channelMask)
{
    // The entry is null until registration has run, and the caller then gets null.
    StaticVertexFormat* request = s_SpriteFormats[FormatIndex(channelMask)];
    return request != nullptr ? request->format : nullptr;
}

uint32_t GetSpriteVertexFormatMask(uint32_t channelMask) { return kSpriteFormatMasks[FormatIndex(channelMask)]; }

void FlagAllSpritesForRebuild()
{
    // The search is by Sprite type, which is what makes the cast in the loop valid.
    dynamic_array<Object*, 16> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(Sprite::GetTypeStatic(), sprites);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->SetRenderDataDirty();
}

void CalculateAABBCornersXY(const AABB& box, Vector3f outCorners[4])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // The corners lie in the plane through the box centre; the z extent is ignored.
    outCorners[0] = Vector3f(c.x - e.x, c.y - e.y, c.z);
    outCorners[1] = Vector3f(c.x + e.x, c.y - e.y, c.z);
    outCorners[2] = Vector3f(c.x - e.x, c.y + e.y, c.z);
    outCorners[3] = Vector3f(c.x + e.x, c.y + e.y, c.z);
}

void BuildPrimitiveOutline(int32_t sides, dynamic_array<Vector2f>& outline, int32_t width, int32_t height)
{
    outline.clear();
    if (sides != 0)
    {
        Polygon2D polygon(kMemDefault);
        // On refusal the outline is already empty from the clear above.
        if (!polygon.CreatePrimitive(sides, Vector2f(0.5f, 0.5f), Vector2f(0.0f, 0.0f)))
            return;
        outline.assign(polygon.GetPath(0).begin(), polygon.GetPath(0).end());
    }
    else
    {
        outline.push_back(Vector2f(-0.5f, -0.5f));
        outline.push_back(Vector2f(-0.5f, 0.5f));
        outline.push_back(Vector2f(0.5f, 0.5f));
        outline.push_back(Vector2f(0.5f, -0.5f));
    }
    // Both shapes are built at size 1 around the origin, so one scaling serves them: (0.5, 0.5) at
    // 64 x 32 becomes (32, 16).
    for (Vector2f& p : outline)
        p = Vector2f(p.x * float(width), p.y * float(height));
}
