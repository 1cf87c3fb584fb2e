// The quads of a flare's elements and the atlas rectangles of the texture layouts.
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>
#include <emmintrin.h>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Camera/HalosAndFlares/Internal/FlareQuadParts.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"

// Out of line, so the element loops keep the common case small.
[[gnu::noinline]] uint32_t flarequads::LinearBytes(uint32_t packed)
{
    uint32_t bytes[4] = {packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF, packed >> 24};
    for (int i = 0; i < 3; ++i)
        bytes[i] = effectdrawing::ToByte(effectdrawing::GammaToLinear(float(bytes[i]) / 255.0f));
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

namespace
{
using flarequads::FixedLayoutImage;
using flarequads::FlareAtlas;
using flarequads::FlareSource;
using flarequads::kFixedLayoutImages;
using flarequads::kLayout0Images;
using flarequads::kLayout1Images;
using flarequads::LinearBytes;

struct FlareVertexRecord
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertexRecord) == kFlareVertexStride, "24 bytes per flare vertex");

// Grids wider than this are not meaningful atlases; the bound keeps n * n in range.
const int64_t kMaxGridCells = 4096;

// Four channels clamped to [0, 1] (NaN to 0), times 255 plus 0.5 and truncated, as bytes r, g,
// b, a from the low byte up: per channel the same bits as effectdrawing::ToByte.
inline uint32_t PackUnitChannels(__m128 c)
{
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i halves = _mm_packs_epi32(words, words);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
}

// The element's colour times the source's colour when it takes the light's, and times the
// brightness unless it takes the light's colour without fading.
inline uint32_t ElementColor(const FlareDrawRecord& record, const FlareElement& element, float b)
{
    __m128 channels = _mm_loadu_ps(&element.m_Color.r);
    if (element.m_UseLightColor)
        channels = _mm_mul_ps(channels, _mm_loadu_ps(&record.sourceColor.r));
    if (!element.m_UseLightColor || element.m_Fade)
        channels = _mm_mul_ps(channels, _mm_set1_ps(b));
    uint32_t packed = PackUnitChannels(channels);
    if (record.linearColorSpace)
        packed = LinearBytes(packed);
    if (record.swapRedBlue)
        packed = (packed & 0xFF00FF00u) | (packed & 0xFFu) << 16 | (packed >> 16 & 0xFFu);
    return packed;
}

// ElementColor's channels as four 32-bit integers, before the packing.
inline __m128i ElementColorWords(const FlareDrawRecord& record, const FlareElement& element, __m128 source, __m128 brightness)
{
    __m128 c = _mm_loadu_ps(&element.m_Color.r);
    if (element.m_UseLightColor)
        c = _mm_mul_ps(c, source);
    if (!element.m_UseLightColor || element.m_Fade)
        c = _mm_mul_ps(c, brightness);
    if (record.swapRedBlue)
        c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// ElementColor's word in all four lanes, kept in a vector register: red and blue trade places as
// floats before the packing, which packs one word into every lane.
inline __m128 ElementColorLanes(const FlareDrawRecord& record, const FlareElement& element, float b)
{
    if (record.linearColorSpace)
        return _mm_castsi128_ps(_mm_set1_epi32(int32_t(ElementColor(record, element, b))));
    const __m128i words = ElementColorWords(record, element, _mm_loadu_ps(&record.sourceColor.r), _mm_set1_ps(b));
    const __m128i halves = _mm_packs_epi32(words, words);
    return _mm_castsi128_ps(_mm_packus_epi16(halves, halves));
}

// One element's screen quad: corners (c - (a, b)), (c + (b, -a)), (c + (a, b)), (c + (-b, a)) at
// depth z with texture coordinates (u1, v0), (u0, v0), (u0, v1), (u1, v1). `corners01` holds
// corners 0 and 1, `corners23` corners 2 and 3, `depthAndColor` (z, colour, z, colour) and `uv`
// (u0, u1, v0, v1); WriteScreenQuad makes the corners from (cx, cy, cx, cy) and (a, b, a, b). Each vertex is one 16-byte store of position and colour and one 8-byte store
// of its coordinates, taken from the low or high half of a register: no shuffle per vertex.
inline void StoreScreenQuad(uint8_t* out, __m128 corners01, __m128 corners23, __m128 depthAndColor, __m128 uv)
{
    const __m128 uv01 = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(2, 0, 2, 1));
    const __m128 uv23 = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 1, 3, 0));
    float* f = reinterpret_cast<float*>(out);
    _mm_storeu_ps(f, _mm_movelh_ps(corners01, depthAndColor));
    _mm_storel_pi(reinterpret_cast<__m64*>(f + 4), uv01);
    _mm_storeu_ps(f + 6, _mm_shuffle_ps(corners01, depthAndColor, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeh_pi(reinterpret_cast<__m64*>(f + 10), uv01);
    _mm_storeu_ps(f + 12, _mm_movelh_ps(corners23, depthAndColor));
    _mm_storel_pi(reinterpret_cast<__m64*>(f + 16), uv23);
    _mm_storeu_ps(f + 18, _mm_shuffle_ps(corners23, depthAndColor, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeh_pi(reinterpret_cast<__m64*>(f + 22), uv23);
}

inline void WriteScreenQuad(uint8_t* out, __m128 centre, __m128 extents, __m128 depthAndColor, __m128 uv)
{
    // (-a, -b, b, -a): corners 0 and 1 are the centre plus it, corners 2 and 3 minus it.
    const __m128 signs = _mm_castsi128_ps(_mm_setr_epi32(int32_t(0x80000000u), int32_t(0x80000000u), 0, int32_t(0x80000000u)));
    const __m128 offset = _mm_xor_ps(_mm_shuffle_ps(extents, extents, _MM_SHUFFLE(0, 1, 1, 0)), signs);
    StoreScreenQuad(out, _mm_add_ps(centre, offset), _mm_sub_ps(centre, offset), depthAndColor, uv);
}

// The quad's right and up axes in world space for a stereo camera.
void StereoAxes(const FlareDrawRecord& record, const Vector3f& p, bool rotate, Vector3f& right, Vector3f& up)
{
    const Matrix4x4f& m = record.cameraToWorld;
    const Vector3f cameraPosition(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    const Vector3f cameraUp(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const Vector3f forward = cameraPosition - p;
    Matrix3x3f basis;
    const Vector3f hint = rotate ? Vector3f(0, 1, 0) : cameraUp;
    if (!LookRotationToMatrix(forward, hint, basis) && !LookRotationToMatrix(forward, rotate ? Vector3f(1, 0, 0) : cameraUp, basis))
        basis.SetIdentity();
    right = Vector3f(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    up = Vector3f(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
}

// Always inlined: a call here would make the flare's source values leave registers around it.
inline __attribute__((always_inline)) FlareAtlas MakeFlareAtlas(int32_t layout, float hx, float hy)
{
    FlareAtlas atlas{layout, 1, 1.0f, 1.0, 0, _mm_setr_ps(hx, -hx, hy, -hy)};
    if (layout == 0)
        atlas.lastImage = kLayout0Images - 1;
    else if (layout == 1)
        atlas.lastImage = kLayout1Images - 1;
    else
    {
        const int64_t n = std::clamp(int64_t(layout) - 1, int64_t(1), kMaxGridCells);
        atlas.cellsPerRow = uint32_t(n);
        atlas.cellSize = 1.0f / float(n);
        atlas.rowsPerImage = 1.0 / double(n);
        atlas.lastImage = uint32_t(n * n - 1);
    }
    return atlas;
}

// The edges (x0, x1, y0, y1) of an image, insets applied.
inline __m128 AtlasEdges(const FlareAtlas& atlas, uint32_t image)
{
    // Image indices come from files: an index past the layout's images would read outside the
    // texture, so it is clamped to the last image.
    const uint32_t k = std::min(image, atlas.lastImage);
    if (atlas.layout == 0 || atlas.layout == 1)
    {
        const FixedLayoutImage& fixed = kFixedLayoutImages[atlas.layout][k];
        return _mm_add_ps(_mm_loadu_ps(fixed.edges), _mm_mul_ps(_mm_loadu_ps(fixed.inset), atlas.insets));
    }
    // The row without a division: k + 0.5 lies at least half a cell from a row boundary, far
    // beyond the double product's error for the grids allowed.
    const uint32_t row = uint32_t((double(k) + 0.5) * atlas.rowsPerImage);
    const float c = float(k - row * atlas.cellsPerRow);
    const float r = float(row);
    const float w = atlas.cellSize;
    return _mm_add_ps(_mm_setr_ps(c * w, (c + 1) * w, r * w, (r + 1) * w), atlas.insets);
}

inline FlareImageRect AtlasRect(const FlareAtlas& atlas, uint32_t image)
{
    float edges[4];
    _mm_storeu_ps(edges, AtlasEdges(atlas, image));
    return FlareImageRect{edges[0], edges[1], edges[2], edges[3]};
}
}

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float hx, float hy)
{
    return AtlasRect(MakeFlareAtlas(layout, hx, hy), image);
}

float FlareLinearToGamma(float i)
{
    if (!(i > 0.0f))
        return 0.0f;
    if (i <= 0.0031308f)
        return 12.92f * i;
    if (i < 1.0f)
        return 1.055f * std::pow(i, 1.0f / 2.4f) - 0.055f;
    if (i == 1.0f)
        return 1.0f;
    return std::pow(i, 1.0f / 2.2f);
}

namespace
{
// m v (with the translation for a point), summed as the matrix's own transforms sum it:
// ((m0 x + m1 y) + m2 z) + m3, lane by lane.
inline __m128 TransformLanes(const Matrix4x4f& m, const Vector3f& v, bool point)
{
    const float* e = m.m_Data;
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(e), _mm_set1_ps(v.x)), _mm_mul_ps(_mm_loadu_ps(e + 4), _mm_set1_ps(v.y))),
                                _mm_mul_ps(_mm_loadu_ps(e + 8), _mm_set1_ps(v.z)));
    return point ? _mm_add_ps(r, _mm_loadu_ps(e + 12)) : r;
}

FlareSource ComputeFlareSource(const FlareDrawRecord& record)
{
    const Vector3f at = record.directional ? record.position * -record.directionalDistance : record.position;
    alignas(16) float source[4];
    _mm_store_ps(source, TransformLanes(record.worldToCamera, at, !record.directional));
    FlareSource out;
    out.x = source[0];
    out.y = source[1];
    out.z = source[2];
    const float len = std::sqrt(out.x * out.x + out.y * out.y);
    out.dx = len > 0.00001f ? out.x / len : 1.0f;
    out.dy = len > 0.00001f ? out.y / len : 0.0f;
    float i = record.intensity;
    if (record.useFog)
    {
        const float f = record.fogDensity * out.z;
        i *= std::exp(-(f * f));
    }
    out.intensity = i;
    out.brightness = FlareLinearToGamma(i);
    return out;
}

// The quad's half extents along its two axes: square, or stretched along the direction toward
// the source when the element rotates.
inline void ElementExtents(const FlareSource& source, const FlareElement& element, float& a, float& b)
{
    float s = source.z * element.m_Size * 0.01f;
    if (element.m_Zoom)
        s *= source.intensity;
    a = element.m_Rotate ? 1.4f * s * source.dx : s;
    b = element.m_Rotate ? 1.4f * s * source.dy : s;
}

inline __m128 FlagLanes(bool a, bool b, bool c, bool d)
{
    return _mm_castsi128_ps(_mm_setr_epi32(a ? -1 : 0, b ? -1 : 0, c ? -1 : 0, d ? -1 : 0));
}

// Four elements at once: sizes, extents, centres and corners with one element a lane, the
// colours packed together, then each element's quad from a transpose of its corners. The same
// operations as one element at a time (the same bits).
void WriteFourScreenQuads(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, const FlareElement* e, uint8_t* out)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 position = _mm_setr_ps(e[0].m_Position, e[1].m_Position, e[2].m_Position, e[3].m_Position);
    const __m128 size = _mm_setr_ps(e[0].m_Size, e[1].m_Size, e[2].m_Size, e[3].m_Size);
    const __m128 zooms = FlagLanes(e[0].m_Zoom, e[1].m_Zoom, e[2].m_Zoom, e[3].m_Zoom);
    const __m128 rotates = FlagLanes(e[0].m_Rotate, e[1].m_Rotate, e[2].m_Rotate, e[3].m_Rotate);
    const __m128 zoom = _mm_or_ps(_mm_and_ps(zooms, _mm_set1_ps(source.intensity)), _mm_andnot_ps(zooms, one));
    const __m128 s = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(source.z), size), _mm_set1_ps(0.01f)), zoom);
    const __m128 stretched = _mm_mul_ps(_mm_set1_ps(1.4f), s);
    const __m128 a = _mm_or_ps(_mm_and_ps(rotates, _mm_mul_ps(stretched, _mm_set1_ps(source.dx))), _mm_andnot_ps(rotates, s));
    const __m128 b = _mm_or_ps(_mm_and_ps(rotates, _mm_mul_ps(stretched, _mm_set1_ps(source.dy))), _mm_andnot_ps(rotates, s));
    const __m128 k = _mm_sub_ps(one, position);
    const __m128 cx = _mm_mul_ps(k, _mm_set1_ps(source.x));
    const __m128 cy = _mm_mul_ps(k, _mm_set1_ps(source.y));
    // Corners 0 and 1 are the centre plus (-a, -b, b, -a), corners 2 and 3 the centre minus it.
    __m128 x0 = _mm_sub_ps(cx, a), y0 = _mm_sub_ps(cy, b), x1 = _mm_add_ps(cx, b), y1 = _mm_sub_ps(cy, a);
    __m128 x2 = _mm_add_ps(cx, a), y2 = _mm_add_ps(cy, b), x3 = _mm_sub_ps(cx, b), y3 = _mm_add_ps(cy, a);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
    _MM_TRANSPOSE4_PS(x2, y2, x3, y3);
    const __m128 corners01[4] = {x0, y0, x1, y1};
    const __m128 corners23[4] = {x2, y2, x3, y3};

    __m128 colors;
    if (record.linearColorSpace)
        colors = _mm_castsi128_ps(_mm_setr_epi32(int32_t(ElementColor(record, e[0], source.brightness)), int32_t(ElementColor(record, e[1], source.brightness)),
                                                 int32_t(ElementColor(record, e[2], source.brightness)), int32_t(ElementColor(record, e[3], source.brightness))));
    else
    {
        const __m128 sourceColor = _mm_loadu_ps(&record.sourceColor.r);
        const __m128 brightness = _mm_set1_ps(source.brightness);
        const __m128i w01 = _mm_packs_epi32(ElementColorWords(record, e[0], sourceColor, brightness), ElementColorWords(record, e[1], sourceColor, brightness));
        const __m128i w23 = _mm_packs_epi32(ElementColorWords(record, e[2], sourceColor, brightness), ElementColorWords(record, e[3], sourceColor, brightness));
        colors = _mm_castsi128_ps(_mm_packus_epi16(w01, w23));
    }
    const __m128 depth = _mm_set1_ps(source.z);
    const __m128 dc01 = _mm_unpacklo_ps(depth, colors);  // (z, c0, z, c1)
    const __m128 dc23 = _mm_unpackhi_ps(depth, colors);  // (z, c2, z, c3)
    const __m128 depthAndColor[4] = {_mm_movelh_ps(dc01, dc01), _mm_movehl_ps(dc01, dc01), _mm_movelh_ps(dc23, dc23), _mm_movehl_ps(dc23, dc23)};

    const __m128 flipV = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    // Unrolled, the corner and colour registers are never spilled to an array on the stack.
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l)
    {
        const __m128 edges = AtlasEdges(atlas, e[l].m_ImageIndex);
        const __m128 uv = _mm_or_ps(_mm_andnot_ps(flipV, edges), _mm_and_ps(flipV, _mm_sub_ps(one, edges)));
        StoreScreenQuad(out + size_t(l) * kFlareVerticesPerElement * kFlareVertexStride, corners01[l], corners23[l], depthAndColor[l], uv);
    }
}

// The elements from `first` on, four at a time and then one by one. Out of line, so that a flare
// that the eight-element writer takes whole needs none of their registers.
[[gnu::noinline]] void WriteRemainingScreenQuads(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, uint32_t first, uint8_t* out)
{
    const size_t quadBytes = kFlareVerticesPerElement * kFlareVertexStride;
    // What every element shares, in the lanes the quad writer takes.
    const __m128 sourceXY = _mm_setr_ps(source.x, source.y, source.x, source.y);
    const __m128 towardSource = _mm_setr_ps(source.dx, source.dy, source.dx, source.dy);
    const __m128 depth = _mm_set1_ps(source.z);
    // (x0, x1, y0, y1) to (u0, u1, v0, v1) = (x0, x1, 1 - y0, 1 - y1).
    const __m128 flipV = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    const __m128 one = _mm_set1_ps(1.0f);
    uint32_t e = first;
    for (; e + 4 <= record.elementCount; e += 4, out += 4 * quadBytes)
        WriteFourScreenQuads(record, source, atlas, record.elements + e, out);
    for (; e < record.elementCount; ++e, out += quadBytes)
    {
        const FlareElement& element = record.elements[e];
        const __m128 edges = AtlasEdges(atlas, element.m_ImageIndex);
        const __m128 uv = _mm_or_ps(_mm_andnot_ps(flipV, edges), _mm_and_ps(flipV, _mm_sub_ps(one, edges)));
        // Times 1 leaves the size as it is: a factor, not a branch.
        const float s = source.z * element.m_Size * 0.01f * (element.m_Zoom ? source.intensity : 1.0f);
        // A rotating element stretches along the direction toward the source: (1.4 s dx, 1.4 s dy).
        const __m128 rotates = _mm_castsi128_ps(_mm_set1_epi32(element.m_Rotate ? -1 : 0));
        const __m128 extents = _mm_or_ps(_mm_and_ps(rotates, _mm_mul_ps(_mm_set1_ps(1.4f * s), towardSource)), _mm_andnot_ps(rotates, _mm_set1_ps(s)));
        const __m128 color = ElementColorLanes(record, element, source.brightness);
        const __m128 centre = _mm_mul_ps(_mm_set1_ps(1.0f - element.m_Position), sourceXY);
        WriteScreenQuad(out, centre, extents, _mm_unpacklo_ps(depth, color), uv);
    }
}

void WriteScreenQuads(const FlareDrawRecord& record, const FlareSource& source, uint8_t* out)
{
    const FlareAtlas atlas = MakeFlareAtlas(record.textureLayout, record.halfTexelX, record.halfTexelY);
    const uint32_t written = flarequads::WriteScreenQuadsEightAtATime(record, source, atlas, out);
    if (written < record.elementCount)
        WriteRemainingScreenQuads(record, source, atlas, written, out + size_t(written) * kFlareVerticesPerElement * kFlareVertexStride);
}

// World-space quads facing the camera, for cameras that draw both eyes. Out of line, as above.
[[gnu::noinline]] void WriteWorldQuads(const FlareDrawRecord& record, const FlareSource& source, FlareVertexRecord* out)
{
    const FlareAtlas atlas = MakeFlareAtlas(record.textureLayout, record.halfTexelX, record.halfTexelY);
    for (uint32_t e = 0; e < record.elementCount; ++e, out += kFlareVerticesPerElement)
    {
        const FlareElement& element = record.elements[e];
        const FlareImageRect rect = AtlasRect(atlas, element.m_ImageIndex);
        const float u0 = rect.x0, u1 = rect.x1, v0 = 1.0f - rect.y0, v1 = 1.0f - rect.y1;
        float a, bb;
        ElementExtents(source, element, a, bb);
        const uint32_t color = ElementColor(record, element, source.brightness);
        const float p = element.m_Position;
        const Vector3f c((1.0f - p) * source.x, (1.0f - p) * source.y, source.z);
        const Vector3f world = record.cameraToWorld.MultiplyPoint3(c);
        Vector3f right, up;
        StereoAxes(record, world, element.m_Rotate, right, up);
        const Vector3f corners[4] = {world - right * a - up * bb, world + right * bb - up * a, world + right * a + up * bb, world - right * bb + up * a};
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; ++k)
            out[k] = FlareVertexRecord{corners[k].x, corners[k].y, corners[k].z, color, us[k], vs[k]};
    }
}
}

void WriteFlareVertices(const FlareDrawRecord& record, void* vertices)
{
    const FlareSource source = ComputeFlareSource(record);
    if (record.stereo)
        WriteWorldQuads(record, source, static_cast<FlareVertexRecord*>(vertices));
    else
        WriteScreenQuads(record, source, static_cast<uint8_t*>(vertices));
}
