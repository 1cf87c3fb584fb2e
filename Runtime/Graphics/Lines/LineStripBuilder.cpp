#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Lines/Internal/LineLanes.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineVertexLanes.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const float kPi = 3.14159265358979f;
const float kNearReversalCosine = -0.99f;

// The affine point transform, inlined: it runs once per vertex of the long form.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    return Vector3f(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
                    e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14]);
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

// atan2(y, x) for the turn of a corner, in four lanes: to within about 1e-7 radians, which moves
// a fan vertex by far less than a float of its position resolves, at a fraction of the library
// call. Same quadrants and signed zeros as std::atan2; both arguments zero give 0.
inline __m128 TurnAngleLanes(__m128 y, __m128 x)
{
    using namespace linelanes;
    const __m128 ax = Abs(x);
    const __m128 ay = Abs(y);
    const __m128 larger = MaxLikeStd(ax, ay);
    const __m128 smaller = _mm_min_ps(ay, ax);
    __m128 a = _mm_and_ps(_mm_cmpgt_ps(larger, _mm_setzero_ps()), _mm_div_ps(smaller, larger));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 big = _mm_cmpgt_ps(a, _mm_set1_ps(0.41421356f));
    // Ratios above tan(22.5 degrees) are folded (the division skipped when no lane needs it).
    if (_mm_movemask_ps(big) != 0)
        a = Select(big, _mm_div_ps(_mm_sub_ps(a, one), _mm_add_ps(a, one)), a);
    const __m128 base = _mm_and_ps(big, _mm_set1_ps(0.25f * kPi));
    const __m128 z = _mm_mul_ps(a, a);
    __m128 poly = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(8.05374449538e-2f), z), _mm_set1_ps(1.38776856032e-1f));
    poly = _mm_add_ps(_mm_mul_ps(poly, z), _mm_set1_ps(1.99777106478e-1f));
    poly = _mm_sub_ps(_mm_mul_ps(poly, z), _mm_set1_ps(3.33329491539e-1f));
    __m128 r = _mm_add_ps(_mm_add_ps(base, _mm_mul_ps(_mm_mul_ps(poly, z), a)), a);
    r = Select(_mm_cmpgt_ps(ay, ax), _mm_sub_ps(_mm_set1_ps(0.5f * kPi), r), r);
    const __m128 negativeSide = _mm_and_ps(_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31)), _mm_cmple_ps(x, _mm_setzero_ps()));
    r = Select(negativeSide, _mm_sub_ps(_mm_set1_ps(kPi), r), r);
    return _mm_or_ps(Abs(r), _mm_and_ps(SignBits(), y));
}

// sin and cos in four lanes, to about 1e-7 for angles within a few turns: a reduction to a
// quarter period and two short polynomials, in place of the library's call per corner.
inline void SinCosLanes(__m128 angle, __m128& sine, __m128& cosine)
{
    const __m128i quadrants = _mm_cvtps_epi32(_mm_mul_ps(angle, _mm_set1_ps(2.0f / kPi)));
    const __m128 quarters = _mm_cvtepi32_ps(quadrants);
    // The quarter period in three parts, so the remainder keeps its low bits.
    __m128 r = _mm_sub_ps(angle, _mm_mul_ps(quarters, _mm_set1_ps(1.5703125f)));
    r = _mm_sub_ps(r, _mm_mul_ps(quarters, _mm_set1_ps(4.837512969970703125e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(quarters, _mm_set1_ps(7.549789948768648e-8f)));
    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 sp = _mm_add_ps(_mm_set1_ps(8.3321608736e-3f), _mm_mul_ps(r2, _mm_set1_ps(-1.9515295891e-4f)));
    sp = _mm_add_ps(_mm_set1_ps(-1.6666654611e-1f), _mm_mul_ps(r2, sp));
    const __m128 s = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, r2), sp));
    __m128 cp = _mm_add_ps(_mm_set1_ps(-1.388731625493765e-3f), _mm_mul_ps(r2, _mm_set1_ps(2.443315711809948e-5f)));
    cp = _mm_add_ps(_mm_set1_ps(4.166664568298827e-2f), _mm_mul_ps(r2, cp));
    const __m128 c = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), r2)), _mm_mul_ps(_mm_mul_ps(r2, r2), cp));
    // Odd quadrants swap sine and cosine; quadrants 2 and 3 negate the sine, 1 and 2 the cosine.
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quadrants, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 sineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(quadrants, _mm_set1_epi32(2)), 30));
    const __m128 cosineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(quadrants, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30));
    sine = _mm_xor_ps(linelanes::Select(swap, c, s), sineSign);
    cosine = _mm_xor_ps(linelanes::Select(swap, s, c), cosineSign);
}

// The turn of the corner at every inner point (index i - 1 for point i) and the sine and cosine
// of its fan's step, in one pass ahead of the vertices: the groups of four are independent, so
// their chains of divisions and polynomials overlap.
struct CornerTurns
{
    float* delta;
    float* stepSin;
    float* stepCos;

    // Floats each array needs for a line of `count` analysed points (padded for whole groups).
    static size_t Floats(int32_t count) { return size_t(count + 3) / 4 * 4 + 4; }
};

void ComputeCornerTurnsOfFour(const LineSegments& s, int32_t first, int32_t corners, const CornerTurns& out)
{
    const int32_t k = first - 1;
    const __m128 ax = _mm_loadu_ps(s.normalX + first), ay = _mm_loadu_ps(s.normalY + first);
    const __m128 bx = _mm_loadu_ps(s.normalX + first + 1), by = _mm_loadu_ps(s.normalY + first + 1);
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    const __m128 dot = _mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by));
    __m128 delta = TurnAngleLanes(cross, dot);
    // Near a reversal the sign of the turn decides the side of the fan on a hair's breadth, and
    // a zero normal has no turn: there the difference of the two directions' angles (wrapped
    // into -pi .. pi) decides, as it always has.
    const __m128 zero = _mm_setzero_ps();
    const __m128 unsure = _mm_or_ps(_mm_cmplt_ps(dot, _mm_set1_ps(kNearReversalCosine)), _mm_and_ps(_mm_cmpeq_ps(cross, zero), _mm_cmpeq_ps(dot, zero)));
    int lanes = _mm_movemask_ps(unsure) & ((1 << std::clamp(s.count - 1 - first, 0, 4)) - 1);
    if (lanes != 0)
    {
        alignas(16) float turns[4];
        _mm_store_ps(turns, delta);
        for (int l = 0; lanes != 0; ++l, lanes >>= 1)
        {
            if ((lanes & 1) == 0)
                continue;
            const Vector2f a = s.Normal(first + l);
            const Vector2f b = s.Normal(first + l + 1);
            float d = std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
            if (d > kPi)
                d -= 2.0f * kPi;
            else if (d < -kPi)
                d += 2.0f * kPi;
            turns[l] = d;
        }
        delta = _mm_load_ps(turns);
    }
    _mm_storeu_ps(out.delta + k, delta);
    __m128 sine, cosine;
    SinCosLanes(_mm_div_ps(delta, _mm_set1_ps(float(corners))), sine, cosine);
    _mm_storeu_ps(out.stepSin + k, sine);
    _mm_storeu_ps(out.stepCos + k, cosine);
}

void ComputeCornerTurns(const LineSegments& s, int32_t corners, const CornerTurns& out)
{
    for (int32_t first = 1; first < s.count - 1; first += 4)
        ComputeCornerTurnsOfFour(s, first, corners, out);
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

using linevertex::OutputFrame;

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

    // The pair p + hs * d (v = 1), p - hs * d (v = 0), with d as the lit form's tangent vector.
    // The short form carries p to the output once and the offset through the matrix's linear
    // part, so the pair costs one placed point.
    void PutPair(const Vector2f& p, float z, const Vector2f& d, float hs)
    {
        if constexpr (!Lit)
        {
            if (m_Room - m_Written >= 2)
            {
                const __m128 world = m_Frame.Place(p.x, p.y, z);
                const __m128 offset = m_Frame.Offset(hs * d.x, hs * d.y);
                const __m128 colorLane = ColorLane();
                StoreVertex(WithColor(_mm_add_ps(world, offset), colorLane), _mm_setr_ps(u, 1.0f, 0.0f, 0.0f));
                StoreVertex(WithColor(_mm_sub_ps(world, offset), colorLane), _mm_setr_ps(u, 0.0f, 0.0f, 0.0f));
                m_Written += 2;
                return;
            }
        }
        Put(p + d * hs, z, 1.0f, d);
        Put(p - d * hs, z, 0.0f, d);
    }

    // The pairs of a corner fan in the short form: rim j is inner + radius * rotate(a, j * step)
    // for j = 0 .. steps, paired with the inner point (rim first when the radius is negative).
    // The rim's offset is rotated in the output space, where rotating by the step is two
    // multiplies and an add per coordinate; false when the room is short or the form is lit.
    bool PutFan(const Vector2f& inner, float z, const Vector2f& a, float radius, float stepSin, float stepCos, int32_t steps)
    {
        if constexpr (Lit)
            return false;
        else
        {
            if (m_Room - m_Written < uint32_t(2 * (steps + 1)))
                return false;
            const __m128 colorLane = ColorLane();
            const __m128 centre = WithColor(m_Frame.Place(inner.x, inner.y, z), colorLane);
            const __m128 firstUV = _mm_setr_ps(u, 1.0f, 0.0f, 0.0f);
            const __m128 secondUV = _mm_setr_ps(u, 0.0f, 0.0f, 0.0f);
            // The rim offset and its quarter turn ahead, in the output space.
            __m128 rim = m_Frame.Offset(radius * a.x, radius * a.y);
            __m128 ahead = m_Frame.Offset(-radius * a.y, radius * a.x);
            const __m128 c = _mm_set1_ps(stepCos);
            const __m128 sn = _mm_set1_ps(stepSin);
            // The cursor in a local, so it stays in a register through the loop.
            uint8_t* out = m_Out;
            const bool rimFirst = radius < 0.0f;
            for (int32_t j = 0; j <= steps; ++j)
            {
                const __m128 outer = WithColor(_mm_add_ps(centre, rim), colorLane);
                out = linevertex::StoreVertex(out, rimFirst ? outer : centre, firstUV);
                out = linevertex::StoreVertex(out, rimFirst ? centre : outer, secondUV);
                const __m128 next = _mm_add_ps(_mm_mul_ps(c, rim), _mm_mul_ps(sn, ahead));
                ahead = _mm_sub_ps(_mm_mul_ps(c, ahead), _mm_mul_ps(sn, rim));
                rim = next;
            }
            m_Out = out;
            m_Written += uint32_t(2 * (steps + 1));
            return true;
        }
    }

    uint32_t color = 0;
    float u = 0.0f;

private:
    __m128 ColorLane() const { return linevertex::ColorLane(color); }
    static __m128 WithColor(__m128 position, __m128 colorLane) { return linevertex::WithColor(position, colorLane); }
    void StoreVertex(__m128 positionAndColor, __m128 uv) { m_Out = linevertex::StoreVertex(m_Out, positionAndColor, uv); }

    uint8_t* m_Out;
    uint32_t m_Room;
    uint32_t m_Written = 0;
    const OutputFrame m_Frame;
    const Matrix4x4f m_From;
};

// The corner at inner point i, with its turn and fan step from `turns`.
template <class Writer>
void WriteCorner(Writer& writer, const LineSegments& s, int32_t i, const Vector2f& p, float z, float h, int32_t corners, const CornerTurns& turns)
{
    const Vector2f a = s.Normal(i);
    const float delta = turns.delta[i - 1];
    float side = delta >= 0.0f ? -1.0f : 1.0f;
    // Points behind the viewer see the strip mirrored.
    if (z > 0.0f)
        side = -side;
    const Vector2f inner = p + s.Miter(i - 1) * (side * h);
    const float radius = 2.0f * side * h;
    // The fan's directions by repeated rotation through one step: one sine and cosine per
    // corner instead of one per vertex pair.
    const float stepSin = turns.stepSin[i - 1];
    const float stepCos = turns.stepCos[i - 1];
    if (writer.PutFan(inner, z, a, radius, stepSin, stepCos, corners))
        return;
    const auto placedInner = writer.Place(inner, z);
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
uint32_t WriteStrip(void* out, uint32_t maxVertices, const LineStripRequest& request, const LineSegments& s, const CornerTurns& turns)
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
    // So is a width curve of one key (or none), which has that value everywhere.
    const bool oneWidth = parameters.widthCurve.GetKeyCount() <= 1;
    const float constantHalf = oneWidth ? parameters.widthCurve.EvaluateWithoutCache(0.0f) * multiplier * 0.5f : 0.0f;

    if (corners > 0)
        ComputeCornerTurns(s, corners, turns);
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
        const float h = oneWidth ? constantHalf : parameters.widthCurve.EvaluateWithoutCache(c) * multiplier * 0.5f;
        writer.color = oneColor ? constantColor : PackColor(parameters.colorGradient.Evaluate(c), request.swapColorBytes);
        const Vector2f p(s.x[i], s.y[i]);
        const float z = s.z[i];
        const Vector2f normal = s.Normal(std::min(i + 1, n - 1));
        const bool inner = i > 0 && i < n - 1;
        // The seam of a loop is drawn twice; only its first occurrence carries the corner, so
        // the strip holds exactly the vertices the count reserves.
        const bool seamEnd = loop && i == last;
        if (inner && corners > 0 && !seamEnd)
            WriteCorner(writer, s, i, p, z, h, corners, turns);
        else if (inner)
            writer.PutPair(p, z, s.Miter(i - 1), h);
        else
        {
            if (i == 0 && caps > 0)
                WriteCap(writer, p, z, h, normal, caps, false);
            writer.PutPair(p, z, normal, -h);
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
    // The corners' turns take three more floats a point, after the analysis in the same buffer
    // or block.
    alignas(16) uint8_t local[kLineSegmentsLocalBytes];
    const int32_t count = loop ? request.drawnPoints + 2 : request.drawnPoints;
    const size_t analysisBytes = (LineSegments::BytesFor(request.drawnPoints, loop) + 15) / 16 * 16;
    const size_t turnFloats = parameters.numCornerVertices > 0 ? CornerTurns::Floats(count) : 0;
    const size_t bytes = analysisBytes + 3 * turnFloats * sizeof(float);
    uint8_t* block = bytes <= sizeof(local) ? local : static_cast<uint8_t*>(TOVAN_MALLOC_NULL(kMemTempJobAlloc, bytes));
    if (block == nullptr)
        return 0;
    LineSegments s;
    const bool placed = s.Allocate(request.drawnPoints, loop, block, analysisBytes);
    Assert(placed);
    (void)placed;
    float* turnStorage = reinterpret_cast<float*>(block + analysisBytes);
    const CornerTurns turns{turnStorage, turnStorage + turnFloats, turnStorage + 2 * turnFloats};
    ComputeLineSegments(s, request.toLineSpace, request.points, request.drawnPoints, loop, parameters.widthMultiplier, parameters.alignment);
    const uint32_t written =
        parameters.generateLightingData != 0 ? WriteStrip<true>(out, maxVertices, request, s, turns) : WriteStrip<false>(out, maxVertices, request, s, turns);
    if (block != local)
        TOVAN_FREE(kMemTempJobAlloc, block);
    return written;
}
