#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const float kPi = 3.14159265358979f;
const float kShortDirectionSquared = 1e-6f;
const float kMinimumTotalLength = 1e-6f;
const float kMiterSlopeLimit = 1e5f;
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

Vector2f Normalize2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

Vector3f Difference(const Vector4f& a, const Vector4f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

// -x / y held to +-1e5; a zero denominator gives the limit of the numerator's sign, and a zero
// normal (segment along the view axis) a flat line, so no NaN reaches the miter.
inline float Slope(const Vector2f& n)
{
    if (n.y == 0.0f)
        return n.x == 0.0f ? 0.0f : (n.x > 0.0f ? -kMiterSlopeLimit : kMiterSlopeLimit);
    return std::clamp(-n.x / n.y, -kMiterSlopeLimit, kMiterSlopeLimit);
}

inline uint32_t PackColor(const ColorRGBAf& c, bool swap)
{
    const ColorRGBA32 bytes(c);
    return swap ? ColorRGBA32(bytes.b, bytes.g, bytes.r, bytes.a).GetUInt32() : bytes.GetUInt32();
}

// Writes vertices of one layout and never past the room it was given. The layout is a template
// argument and the output matrix is held by value, so the per-vertex path has no branch on the
// layout and no reload of the matrix through a reference.
template <bool Lit>
class StripWriter
{
public:
    StripWriter(void* out, uint32_t room, const Matrix4x4f& fromLineSpace) : m_Out(static_cast<uint8_t*>(out)), m_Room(room), m_From(fromLineSpace) {}

    void Put(const Vector2f& xy, float z, float v, const Vector2f& offset)
    {
        if (m_Written >= m_Room)
            return;
        const Vector3f position(xy.x, xy.y, z);
        if constexpr (Lit)
            m_Out = WriteLineVertexWithLighting(m_Out, m_From, position, color, u, offset, v);
        else
            m_Out = WriteLineVertex(m_Out, m_From, position, color, u, v);
        ++m_Written;
    }
    uint32_t Written() const { return m_Written; }

    uint32_t color = 0;
    float u = 0.0f;

private:
    uint8_t* m_Out;
    uint32_t m_Room;
    uint32_t m_Written = 0;
    const Matrix4x4f m_From;
};

template <class Writer>
void WriteCorner(Writer& writer, const LineSegments& s, int32_t i, const Vector2f& p, float z, float h, int32_t corners)
{
    const Vector2f a = s.normals[i];
    const Vector2f b = s.normals[i + 1];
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
    const Vector2f inner = p + s.miters[i - 1] * (side * h);
    const float radius = 2.0f * side * h;
    // The fan's directions by repeated rotation through one step: two trigonometric calls per
    // corner instead of two per vertex pair.
    const float stepCos = std::cos(delta / float(corners));
    const float stepSin = std::sin(delta / float(corners));
    Vector2f direction = a;
    for (int32_t j = 0; j <= corners; ++j)
    {
        const Vector2f outer = inner + direction * radius;
        direction = Vector2f(direction.x * stepCos - direction.y * stepSin, direction.x * stepSin + direction.y * stepCos);
        if (radius < 0.0f)
        {
            writer.Put(outer, z, 1.0f, outer - inner);
            writer.Put(inner, z, 0.0f, outer - inner);
        }
        else
        {
            writer.Put(inner, z, 1.0f, inner - outer);
            writer.Put(outer, z, 0.0f, inner - outer);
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
    Vector2f direction = n;
    for (int32_t j = 0; j <= steps; ++j)
    {
        const Vector2f rim = p + direction * h;
        direction = Vector2f(direction.x * stepCos - direction.y * stepSin, direction.x * stepSin + direction.y * stepCos);
        const float v = float(j) / float(steps);
        if (flip)
        {
            writer.Put(p, z, 0.5f, n);
            writer.Put(rim, z, v, n);
        }
        else
        {
            writer.Put(rim, z, v, n);
            writer.Put(p, z, 0.5f, n);
        }
    }
}
}

bool LineSegments::Allocate(int32_t drawnPoints, bool loop, void* localBuffer, size_t localBytes)
{
    count = loop ? drawnPoints + 2 : drawnPoints;
    const size_t n = size_t(std::max(count, 2));
    const size_t bytes = n * sizeof(Vector4f) + 2 * n * sizeof(float) + (2 * n) * sizeof(Vector2f);
    ownsStorage = bytes > localBytes || localBuffer == nullptr;
    storage = ownsStorage ? TOVAN_MALLOC_NULL(kMemTempJobAlloc, bytes) : localBuffer;
    if (storage == nullptr)
        return false;
    uint8_t* cursor = static_cast<uint8_t*>(storage);
    positions = reinterpret_cast<Vector4f*>(cursor);
    cursor += n * sizeof(Vector4f);
    segmentLengths = reinterpret_cast<float*>(cursor);
    cursor += n * sizeof(float);
    scaledLengths = reinterpret_cast<float*>(cursor);
    cursor += n * sizeof(float);
    normals = reinterpret_cast<Vector2f*>(cursor);
    cursor += n * sizeof(Vector2f);
    miters = reinterpret_cast<Vector2f*>(cursor);
    totalLength = 0.0f;
    return true;
}

void LineSegments::Free()
{
    if (ownsStorage)
        TOVAN_FREE(kMemTempJobAlloc, storage);
    storage = nullptr;
    ownsStorage = false;
}

void ComputeLineSegments(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop, float width,
                         int32_t alignment)
{
    const int32_t n = s.count;
    auto place = [&](int32_t slot, const Vector3f& point) {
        const Vector3f p = TransformPoint(toLineSpace, point);
        s.positions[slot] = Vector4f(p.x, p.y, p.z, 1.0f);
    };
    if (loop)
    {
        // Every point once in slots 1 .. drawnPoints - 1, wrapped by one slot on each side and
        // the first point again, so every drawn point has both neighbours.
        for (int32_t k = 0; k < drawnPoints - 1; ++k)
            place(k + 1, points[k]);
        s.positions[0] = s.positions[drawnPoints - 1];
        s.positions[drawnPoints] = s.positions[1];
        s.positions[drawnPoints + 1] = s.positions[2];
    }
    else
    {
        for (int32_t k = 0; k < n; ++k)
            place(k, points[k]);
    }

    // A width of 0 (allowed by the consistency rule) would make every scaled length 0/0.
    const float inverseDoubleWidth = width > 0.0f ? 1.0f / (2.0f * width) : 0.0f;
    float total = 0.0f;
    Vector3f lastDirection(0.0f, 0.0f, 0.0f);
    bool haveDirection = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t at = std::max(i, 1);
        Vector3f d = Difference(s.positions[at - 1], s.positions[at]);
        const float length = std::sqrt(SqrMagnitude(d));
        const bool counted = loop ? (i >= 2 && i != n - 1) : i != 0;
        s.segmentLengths[i] = counted ? length : 0.0f;
        total += s.segmentLengths[i];
        s.scaledLengths[i] = std::sqrt(d.x * d.x + d.y * d.y) * inverseDoubleWidth;

        if (SqrMagnitude(d) < kShortDirectionSquared)
        {
            const Vector3f next = at < n - 1 ? Difference(s.positions[at], s.positions[at + 1]) : Vector3f(0.0f, 0.0f, 0.0f);
            if (SqrMagnitude(next) >= kShortDirectionSquared)
                d = next;
            else
                d = haveDirection ? lastDirection : Vector3f(1.0f, 0.0f, 0.0f);
        }
        lastDirection = d;
        haveDirection = true;

        Vector3f view(0.0f, 0.0f, -1.0f);
        if (alignment == 0)
        {
            const Vector4f& p = s.positions[i];
            view = Vector3f(std::copysign(std::max(std::fabs(p.x), 0.01f), p.x), std::copysign(std::max(std::fabs(p.y), 0.01f), p.y),
                            std::copysign(std::max(std::fabs(p.z), 0.01f), p.z));
        }
        const Vector3f c = Cross(view, d);
        s.normals[i] = Normalize2(Vector2f(c.x, c.y));

        // A segment shorter than the strip is wide pulls its two normals together, so the
        // joints on either side do not fold over each other.
        const bool smooth = length < 2.0f * width && i > 0 && (!loop || i < n - 2);
        if (smooth)
        {
            const float pull = 2.0f * std::max(s.scaledLengths[i] - 0.5f, 0.0f);
            const Vector2f average = (s.normals[i - 1] + s.normals[i]) * 0.5f;
            s.normals[i - 1] = Normalize2(average + (s.normals[i - 1] - average) * pull);
            s.normals[i] = Normalize2(average + (s.normals[i] - average) * pull);
        }
    }

    for (int32_t k = 0; k + 2 < n; ++k)
    {
        const Vector2f a = s.normals[k + 2];
        const Vector2f b = s.normals[k + 1];
        const Vector2f nA = a * -1.0f;
        const Vector2f nB = b * -1.0f;
        const float limit = std::max(1.0f, 3.0f * Clamp01(s.scaledLengths[k]));
        const Vector2f apart = nB - nA;
        const Vector2f together = nB + nA;
        const float blend = std::min(Clamp01(50.0f * Dot(apart, apart)), Clamp01(50.0f * Dot(together, together)));
        const float slopeB = Slope(b);
        const float slopeA = Slope(a);
        const float interceptB = nB.y - slopeB * nB.x;
        const float interceptA = nA.y - slopeA * nA.x;
        Vector2f miter = nB;
        if (std::fabs(slopeB - slopeA) >= 1e-5f)
        {
            const float x = (interceptA - interceptB) / (slopeB - slopeA);
            miter = nB + (Vector2f(x, slopeB * x + interceptB) - nB) * blend;
        }
        if (Dot(miter, miter) > limit * limit)
            miter = Normalize2(miter) * limit;
        s.miters[k] = miter;
    }
    s.totalLength = std::max(total, kMinimumTotalLength);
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
        writer.color = PackColor(parameters.colorGradient.Evaluate(c), request.swapColorBytes);
        const Vector4f& p4 = s.positions[i];
        const Vector2f p(p4.x, p4.y);
        const Vector2f normal = s.normals[std::min(i + 1, n - 1)];
        const bool inner = i > 0 && i < n - 1;
        // The seam of a loop is drawn twice; only its first occurrence carries the corner, so
        // the strip holds exactly the vertices the count reserves.
        const bool seamEnd = loop && i == last;
        if (inner && corners > 0 && !seamEnd)
            WriteCorner(writer, s, i, p, p4.z, h, corners);
        else if (inner)
        {
            const Vector2f m = s.miters[i - 1];
            writer.Put(p + m * h, p4.z, 1.0f, m);
            writer.Put(p - m * h, p4.z, 0.0f, m);
        }
        else
        {
            if (i == 0 && caps > 0)
                WriteCap(writer, p, p4.z, h, normal, caps, false);
            writer.Put(p - normal * h, p4.z, 1.0f, normal);
            writer.Put(p + normal * h, p4.z, 0.0f, normal);
            if (i == n - 1 && caps > 0)
                WriteCap(writer, p, p4.z, h, normal, caps, true);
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
