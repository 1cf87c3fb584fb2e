#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const float kPi = 3.14159265358979f;
const float kNearReversalCosine = -0.99f;

// The affine point transform, inlined: it runs once per point and once per vertex.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    return Vector3f(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
                    e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14]);
}

// atan2 for the turn of a corner, inlined: to within about 1e-7 radians, which moves a fan
// vertex by far less than a float of its position resolves, at a fraction of the library call.
// Same quadrants and signed zeros as std::atan2; both arguments zero give 0.
inline float TurnAngle(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float larger = std::max(ax, ay);
    float a = larger > 0.0f ? std::min(ax, ay) / larger : 0.0f;
    float base = 0.0f;
    if (a > 0.41421356f)
    {
        base = 0.25f * kPi;
        a = (a - 1.0f) / (a + 1.0f);
    }
    const float z = a * a;
    float r = base + (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * a + a;
    if (ay > ax)
        r = 0.5f * kPi - r;
    if (x < 0.0f || (x == 0.0f && std::signbit(x)))
        r = kPi - r;
    return std::copysign(r, y);
}

// The point transform of a vertex in four lanes, column by column, in the same order of
// operations as TransformPoint (so the same bits); the fourth lane is not used.
inline __m128 TransformPointLanes(const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    __m128 r = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(e), _mm_set1_ps(v.x)), _mm_mul_ps(_mm_loadu_ps(e + 4), _mm_set1_ps(v.y)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_loadu_ps(e + 8), _mm_set1_ps(v.z)));
    return _mm_add_ps(r, _mm_loadu_ps(e + 12));
}

// A position and the 32-bit word after it in one 16-byte store.
inline void StorePositionAndWord(uint8_t* out, __m128 position, uint32_t word)
{
    const __m128 words = _mm_castsi128_ps(_mm_set1_epi32(int32_t(word)));
    // (z, word, w, word), then (x, y) with its first two lanes.
    const __m128 high = _mm_unpackhi_ps(position, words);
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(position, high, _MM_SHUFFLE(1, 0, 1, 0)));
}

float Clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline uint32_t PackColor(const ColorRGBAf& c, bool swap)
{
    const ColorRGBA32 bytes(c);
    return swap ? ColorRGBA32(bytes.b, bytes.g, bytes.r, bytes.a).GetUInt32() : bytes.GetUInt32();
}

// sin and cos of an angle within a few turns, to about 1e-7: a reduction to a quarter period and
// the two short polynomials, in place of the library's call per corner.
inline void SinCos(float angle, float& sine, float& cosine)
{
    if (!(std::fabs(angle) <= 8.0f * kPi))
    {
        sine = std::sin(angle);
        cosine = std::cos(angle);
        return;
    }
    const float quarters = std::nearbyint(angle * (2.0f / kPi));
    const int32_t quadrant = int32_t(quarters) & 3;
    // The quarter period in three parts, so the remainder keeps its low bits.
    float r = angle - quarters * 1.5703125f;
    r -= quarters * 4.837512969970703125e-4f;
    r -= quarters * 7.549789948768648e-8f;
    const float r2 = r * r;
    const float s = r + r * r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f));
    const float c = 1.0f - 0.5f * r2 + r2 * r2 * (4.166664568298827e-2f + r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f));
    switch (quadrant)
    {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

// True when the gradient gives one colour at every time: fewer than two keys of a kind leave
// those channels at 1, and blending or stepping between equal keys gives the key.
bool GradientIsConstant(const Gradient& g)
{
    const int colors = std::min(g.GetNumColorKeys(), Gradient::kMaxKeys);
    const int alphas = std::min(g.GetNumAlphaKeys(), Gradient::kMaxKeys);
    for (int k = 1; k < colors; ++k)
    {
        const ColorRGBAf& a = g.GetKey(0);
        const ColorRGBAf& b = g.GetKey(k);
        if (!(a.r == b.r && a.g == b.g && a.b == b.b))
            return false;
    }
    for (int k = 1; k < alphas; ++k)
        if (!(g.GetKey(0).a == g.GetKey(k).a))
            return false;
    return true;
}

// The output matrix by columns, held in registers: a vertex's position is four multiplies and
// three adds, in the order of TransformPoint (so the same bits).
struct OutputFrame
{
    explicit OutputFrame(const Matrix4x4f& m)
        : c0(_mm_loadu_ps(m.m_Data)), c1(_mm_loadu_ps(m.m_Data + 4)), c2(_mm_loadu_ps(m.m_Data + 8)), c3(_mm_loadu_ps(m.m_Data + 12))
    {
    }
    __m128 Place(float x, float y, float z) const
    {
        const __m128 r = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(x)), _mm_mul_ps(c1, _mm_set1_ps(y)));
        return _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(z))), c3);
    }
    __m128 c0, c1, c2, c3;
};

// Writes vertices of one layout and never past the room it was given. The layout is a template
// argument and the output matrix is held in registers, so the per-vertex path has no branch on
// the layout. A vertex is placed (carried to the output space) once and may be written several
// times: the inner point of a corner fan and the centre of a cap repeat.
template <bool Lit>
class StripWriter
{
public:
    struct Placed
    {
        __m128 world;
        Vector3f position;
    };

    StripWriter(void* out, uint32_t room, const Matrix4x4f& fromLineSpace)
        : m_Out(static_cast<uint8_t*>(out)), m_Room(room), m_Frame(fromLineSpace), m_From(fromLineSpace)
    {
    }

    Placed Place(const Vector2f& xy, float z) const
    {
        Placed placed;
        placed.position = Vector3f(xy.x, xy.y, z);
        if constexpr (!Lit)
            placed.world = m_Frame.Place(xy.x, xy.y, z);
        return placed;
    }

    void Put(const Placed& placed, float v, const Vector2f& offset)
    {
        if (m_Written >= m_Room)
            return;
        if constexpr (Lit)
            m_Out = WriteLineVertexWithLighting(m_Out, m_From, placed.position, color, u, offset, v);
        else
        {
            StorePositionAndWord(m_Out, placed.world, color);
            _mm_storel_pi(reinterpret_cast<__m64*>(m_Out + 16), _mm_setr_ps(u, v, 0.0f, 0.0f));
            m_Out += kLineVertexSize;
        }
        ++m_Written;
    }
    void Put(const Vector2f& xy, float z, float v, const Vector2f& offset) { Put(Place(xy, z), v, offset); }
    uint32_t Written() const { return m_Written; }

    uint32_t color = 0;
    float u = 0.0f;

private:
    uint8_t* m_Out;
    uint32_t m_Room;
    uint32_t m_Written = 0;
    const OutputFrame m_Frame;
    const Matrix4x4f m_From;
};

template <class Writer>
void WriteCorner(Writer& writer, const LineSegments& s, int32_t i, const Vector2f& p, float z, float h, int32_t corners)
{
    const Vector2f a = s.Normal(i);
    const Vector2f b = s.Normal(i + 1);
    // The signed turn from a to b in one call. Near a reversal the sign of the turn decides the
    // side of the fan on a hair's breadth, and a zero normal has no turn: there the difference
    // of the two directions' angles (wrapped into -pi .. pi) decides, as it always has.
    const float cross = a.x * b.y - a.y * b.x;
    const float dot = a.x * b.x + a.y * b.y;
    float delta = TurnAngle(cross, dot);
    if (dot < kNearReversalCosine || (cross == 0.0f && dot == 0.0f))
    {
        delta = std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
        if (delta > kPi)
            delta -= 2.0f * kPi;
        else if (delta < -kPi)
            delta += 2.0f * kPi;
    }
    float side = delta >= 0.0f ? -1.0f : 1.0f;
    // Points behind the viewer see the strip mirrored.
    if (z > 0.0f)
        side = -side;
    const Vector2f inner = p + s.Miter(i - 1) * (side * h);
    const auto placedInner = writer.Place(inner, z);
    const float radius = 2.0f * side * h;
    // The fan's directions by repeated rotation through one step: one sine and cosine per
    // corner instead of one per vertex pair.
    float stepSin, stepCos;
    SinCos(delta / float(corners), stepSin, stepCos);
    Vector2f direction = a;
    for (int32_t j = 0; j <= corners; ++j)
    {
        const Vector2f outer = inner + direction * radius;
        direction = Vector2f(direction.x * stepCos - direction.y * stepSin, direction.x * stepSin + direction.y * stepCos);
        const auto placedOuter = writer.Place(outer, z);
        if (radius < 0.0f)
        {
            writer.Put(placedOuter, 1.0f, outer - inner);
            writer.Put(placedInner, 0.0f, outer - inner);
        }
        else
        {
            writer.Put(placedInner, 1.0f, inner - outer);
            writer.Put(placedOuter, 0.0f, inner - outer);
        }
    }
}

template <class Writer>
void WriteCap(Writer& writer, const Vector2f& p, float z, float h, const Vector2f& n, int32_t capVertices, bool endCap)
{
    const int32_t steps = capVertices + 1;
    const bool flip = endCap != (z > 0.0f);
    const float step = (flip ? -1.0f : 1.0f) / float(steps);
    const float stepCos = std::cos(step * kPi);
    const float stepSin = std::sin(step * kPi);
    const auto centre = writer.Place(p, z);
    Vector2f direction = n;
    for (int32_t j = 0; j <= steps; ++j)
    {
        const Vector2f rim = p + direction * h;
        direction = Vector2f(direction.x * stepCos - direction.y * stepSin, direction.x * stepSin + direction.y * stepCos);
        const float v = float(j) / float(steps);
        if (flip)
        {
            writer.Put(centre, 0.5f, n);
            writer.Put(rim, z, v, n);
        }
        else
        {
            writer.Put(rim, z, v, n);
            writer.Put(centre, 0.5f, n);
        }
    }
}
}

uint8_t* WriteLineVertex(uint8_t* out, const Matrix4x4f& fromLineSpace, const Vector3f& position, uint32_t color, float u, float v)
{
    StorePositionAndWord(out, TransformPointLanes(fromLineSpace, position), color);
    const float uv[2] = {u, v};
    memcpy(out + 16, uv, 8);
    return out + kLineVertexSize;
}

uint8_t* WriteLineVertexWithLighting(uint8_t* out, const Matrix4x4f& fromLineSpace, const Vector3f& position, uint32_t color, float u,
                                     const Vector2f& offset, float v)
{
    const Vector3f p = TransformPoint(fromLineSpace, position);
    const Vector3f normal(fromLineSpace.Get(0, 2), fromLineSpace.Get(1, 2), fromLineSpace.Get(2, 2));
    const float uv[2] = {u, v};
    const float tangent[4] = {fromLineSpace.Get(0, 0) * offset.y + fromLineSpace.Get(0, 1) * offset.x,
                              fromLineSpace.Get(1, 0) * offset.y + fromLineSpace.Get(1, 1) * offset.x,
                              fromLineSpace.Get(2, 0) * offset.y + fromLineSpace.Get(2, 1) * offset.x, 1.0f};
    memcpy(out, &p, 12);
    memcpy(out + 12, &normal, 12);
    memcpy(out + 24, &color, 4);
    memcpy(out + 28, uv, 8);
    memcpy(out + 36, tangent, 16);
    return out + kLitLineVertexSize;
}

namespace
{
template <bool Lit>
uint32_t WriteStrip(void* out, uint32_t maxVertices, const LineStripRequest& request, const LineSegments& s)
{
    const LineParameters& parameters = *request.parameters;
    const bool loop = request.loop;
    const float multiplier = parameters.widthMultiplier;
    const int32_t n = s.count;
    const int32_t corners = std::clamp(parameters.numCornerVertices, int32_t(0), kMaxLineExtraVertices);
    const int32_t caps = std::clamp(parameters.numCapVertices, int32_t(0), kMaxLineExtraVertices);
    const int32_t mode = parameters.textureMode;
    const bool perPoint = mode == kLineTextureDistributePerSegment || mode == kLineTextureRepeatPerSegment;
    const float textureScale = mode == kLineTextureTile ? s.totalLength : (mode == kLineTextureRepeatPerSegment ? float(request.drawnPoints - 1) : 1.0f);
    const int32_t first = loop ? 1 : 0;
    const int32_t last = loop ? n - 2 : n - 1;
    StripWriter<Lit> writer(out, maxVertices, request.fromLineSpace);
    // A gradient of one colour (the reset line's white, say) is packed once, not per point.
    const bool oneColor = GradientIsConstant(parameters.colorGradient);
    const uint32_t constantColor = oneColor ? PackColor(parameters.colorGradient.Evaluate(0.0f), request.swapColorBytes) : 0;

    float distance = 0.0f;
    for (int32_t i = 0; i <= last; ++i)
    {
        distance += s.segmentLengths[i];
        if (i < first)
            continue;
        // Per-point modes count the drawn points: 0 at the first, 1 at the last (a loop's seam).
        const float t = perPoint ? float(i - first) / float(request.drawnPoints - 1) : distance / s.totalLength;
        const float c = Clamp01(t);
        writer.u = t * textureScale;
        const float h = parameters.widthCurve.EvaluateWithoutCache(c) * multiplier * 0.5f;
        writer.color = oneColor ? constantColor : PackColor(parameters.colorGradient.Evaluate(c), request.swapColorBytes);
        const Vector2f p(s.x[i], s.y[i]);
        const float z = s.z[i];
        const Vector2f normal = s.Normal(std::min(i + 1, n - 1));
        const bool inner = i > 0 && i < n - 1;
        // The seam of a loop is drawn twice; only its first occurrence carries the corner, so
        // the strip holds exactly the vertices the count reserves.
        const bool seamEnd = loop && i == last;
        if (inner && corners > 0 && !seamEnd)
            WriteCorner(writer, s, i, p, z, h, corners);
        else if (inner)
        {
            const Vector2f m = s.Miter(i - 1);
            writer.Put(p + m * h, z, 1.0f, m);
            writer.Put(p - m * h, z, 0.0f, m);
        }
        else
        {
            if (i == 0 && caps > 0)
                WriteCap(writer, p, z, h, normal, caps, false);
            writer.Put(p - normal * h, z, 1.0f, normal);
            writer.Put(p + normal * h, z, 0.0f, normal);
            if (i == n - 1 && caps > 0)
                WriteCap(writer, p, z, h, normal, caps, true);
        }
    }
    return writer.Written();
}
}

uint32_t BuildLineStrip(void* out, uint32_t maxVertices, const LineStripRequest& request)
{
    const LineParameters& parameters = *request.parameters;
    const bool loop = request.loop;
    if (out == nullptr || request.points == nullptr || request.drawnPoints < 2 || (loop && request.drawnPoints < 3))
        return 0;
    // Lines of ordinary length analyse in a buffer on the stack: an allocation per line costs
    // as much as building a short one.
    alignas(16) uint8_t local[kLineSegmentsLocalBytes];
    LineSegments s;
    if (!s.Allocate(request.drawnPoints, loop, local, sizeof(local)))
        return 0;
    ComputeLineSegments(s, request.toLineSpace, request.points, request.drawnPoints, loop, parameters.widthMultiplier, parameters.alignment);
    const uint32_t written = parameters.generateLightingData != 0 ? WriteStrip<true>(out, maxVertices, request, s) : WriteStrip<false>(out, maxVertices, request, s);
    s.Free();
    return written;
}
