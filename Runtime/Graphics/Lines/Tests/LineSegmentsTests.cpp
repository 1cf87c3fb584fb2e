// The segment analysis runs a register of points at a time (four, or eight with AVX2); the rule it
// implements is written here one point at a time, and both forms must agree with it bit for bit on
// shapes that reach every branch of the rule (short and coincident segments, reversals, segments
// along the view axis, points behind the viewer, loops, both alignments) at every length modulo
// eight.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Lines/LineSegments.h"

namespace
{
// Results of one analysis in a form both implementations can fill, so that they can be compared
// entry by entry. The per-slot arrays have one entry for each position, including a loop's extra
// slots; miters has two fewer, since the first and last slot have none.
struct Analysis
{
    std::vector<Vector3f> positions;
    std::vector<float> segmentLengths, scaledLengths, distances;
    std::vector<Vector2f> normals, miters;
    float totalLength = 0.0f;
};

// v times the inverse of its length.
Vector2f Normalize2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Written as a negated comparison so that a NaN length also ends up as the zero vector, not
    // only a length of 0.
    if (!(length > 0.0f))
        return Vector2f(0.0f, 0.0f);
    // Multiplying by the inverse rounds differently from dividing each component by the length.
    // The comparison is bit for bit, so this form has to stay.
    const float inverse = 1.0f / length;
    return Vector2f(v.x * inverse, v.y * inverse);
}

// A NaN fails the first comparison and becomes 0.
float Clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Slope of the line perpendicular to n, held within plus and minus 1e5 so that near-vertical lines
// stay finite: (0.6, 0.8) gives -0.75. When y is 0 the sign is chosen as for a tiny positive y,
// and a zero normal gives 0.
float Slope(const Vector2f& n)
{
    if (n.y == 0.0f)
        return n.x == 0.0f ? 0.0f : (n.x > 0.0f ? -1e5f : 1e5f);
    return std::clamp(-n.x / n.y, -1e5f, 1e5f);
}

// The rule, one point at a time.
Analysis AnalyseOneByOne(const Matrix4x4f& m, const std::vector<Vector3f>& points, bool loop, float width, int32_t alignment)
{
    // A loop is drawn with its first point repeated at the end and stored with one more neighbour
    // on each side. A square has 4 points, 5 drawn and 7 slots; an open line has one slot for each
    // point.
    const int32_t drawn = int32_t(points.size()) + (loop ? 1 : 0);
    const int32_t n = loop ? drawn + 2 : drawn;
    Analysis a;
    a.positions.resize(size_t(n));
    auto place = [&](int32_t slot, const Vector3f& v) {
        const float* e = m.m_Data;
        // The matrix is stored by columns, with the translation in elements 12 to 14. The terms
        // are added from left to right, and another order could change the last bits.
        a.positions[size_t(slot)] = Vector3f(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
                                             e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14]);
    };
    if (loop)
    {
        for (int32_t k = 0; k < drawn - 1; ++k)
            place(k + 1, points[size_t(k)]);
        // For a square the slots hold points 3, 0, 1, 2, 3, 0, 1. Every drawn point thus has a
        // real neighbour before and after it, so the seam needs no special case in the miter pass.
        a.positions[0] = a.positions[size_t(drawn - 1)];
        a.positions[size_t(drawn)] = a.positions[1];
        a.positions[size_t(drawn + 1)] = a.positions[2];
    }
    else
        for (int32_t k = 0; k < n; ++k)
            place(k, points[size_t(k)]);

    a.segmentLengths.resize(size_t(n));
    a.scaledLengths.resize(size_t(n));
    a.distances.resize(size_t(n));
    a.normals.resize(size_t(n));
    // A width of 0 would divide by zero; an inverse of 0 makes every scaled length 0 instead.
    const float inverseDoubleWidth = width > 0.0f ? 1.0f / (2.0f * width) : 0.0f;
    float total = 0.0f;
    Vector3f lastDirection(0.0f, 0.0f, 0.0f);
    bool haveDirection = false;
    const std::vector<Vector3f>& p = a.positions;
    for (int32_t i = 0; i < n; ++i)
    {
        // Slot i describes the segment that ends there. Slot 0 has none before it and borrows the
        // first segment for its direction and scaled length.
        const int32_t at = std::max(i, 1);
        // A line of one point has a segment of length 0, from the point to itself.
        Vector3f d = p[size_t(at - 1)] - p[size_t(std::min(at, n - 1))];
        const float length = std::sqrt(SqrMagnitude(d));
        // Each drawn segment counts once. In the square's seven slots these are slots 2 to 5, the
        // four sides; slots 1 and 6 repeat sides that are already included. On an open line only
        // slot 0 is left out.
        const bool counted = loop ? (i >= 2 && i != n - 1) : i != 0;
        a.segmentLengths[size_t(i)] = counted ? length : 0.0f;
        total += a.segmentLengths[size_t(i)];
        a.distances[size_t(i)] = total;
        // Only the extent in the view plane counts here, measured in units of twice the width: a
        // flat segment as long as the line is wide gives 0.5.
        a.scaledLengths[size_t(i)] = std::sqrt(d.x * d.x + d.y * d.y) * inverseDoubleWidth;
        // A segment shorter than 0.001 has no usable direction. It takes that of the next segment,
        // else the last one used, else the x axis. In the coincident shape under the identity
        // matrix, slots 0 and 1 get (1, 0, 0), and slot 2 looks ahead and gets (-1, 0, 0). The
        // stored length stays the measured one.
        if (SqrMagnitude(d) < 1e-6f)
        {
            const Vector3f next = at < n - 1 ? p[size_t(at)] - p[size_t(at + 1)] : Vector3f(0.0f, 0.0f, 0.0f);
            if (SqrMagnitude(next) >= 1e-6f)
                d = next;
            else
                d = haveDirection ? lastDirection : Vector3f(1.0f, 0.0f, 0.0f);
        }
        // A substituted direction is remembered too, so a run of coincident points keeps passing
        // it on.
        lastDirection = d;
        haveDirection = true;
        Vector3f view(0.0f, 0.0f, -1.0f);
        // With alignment 0 the view vector is the point's own position, as seen from the origin;
        // otherwise it is the fixed z axis.
        if (alignment == 0)
        {
            const Vector3f& q = p[size_t(i)];
            // Each component is kept at least 0.01 away from zero with its sign preserved, so
            // -0.004 becomes -0.01. A point at the origin therefore still yields a view vector to
            // cross with.
            view = Vector3f(std::copysign(std::max(std::fabs(q.x), 0.01f), q.x), std::copysign(std::max(std::fabs(q.y), 0.01f), q.y),
                            std::copysign(std::max(std::fabs(q.z), 0.01f), q.z));
        }
        // Only x and y of the cross product are kept. With the fixed view, a segment running
        // towards +x has d = (-1, 0, 0) and gets the normal (0, 1); a segment along the view axis
        // gets a zero normal.
        const Vector3f c = Cross(view, d);
        a.normals[size_t(i)] = Normalize2(Vector2f(c.x, c.y));
        // Normals are blended across segments shorter than twice the width. Slot 0 has no
        // predecessor, and the last two slots of a loop are left out.
        if (length < 2.0f * width && i > 0 && (!loop || i < n - 2))
        {
            // Each normal moves from the average by (previous - average) * pull, which is
            // (previous - current) * pull / 2, towards itself.
            const float halfPull = std::max(a.scaledLengths[size_t(i)] - 0.5f, 0.0f);
            // These are references into the array: a normal can change first as the current one
            // and again as the previous one of the next slot. The result depends on visiting slots
            // in order, and the average and offset must both be taken before either normal is
            // overwritten.
            Vector2f& previous = a.normals[size_t(i - 1)];
            Vector2f& current = a.normals[size_t(i)];
            const Vector2f average = (previous + current) * 0.5f;
            const Vector2f offset = (previous - current) * halfPull;
            // At a flat length equal to the width halfPull is 0 and both normals become the
            // average. At twice the width it is 0.5, which gives each normal back unchanged, so
            // the blend fades out smoothly where the condition above stops it.
            previous = Normalize2(average + offset);
            current = Normalize2(average - offset);
        }
    }
    // Miter k belongs to slot k + 1, between the normal of the segment ending there and that of
    // the segment leaving it. Four slots give two miters; one or two slots give none.
    for (int32_t k = 0; k + 2 < n; ++k)
    {
        const Vector2f A = a.normals[size_t(k + 2)];
        const Vector2f B = a.normals[size_t(k + 1)];
        const Vector2f nA = A * -1.0f;
        const Vector2f nB = B * -1.0f;
        // The longest miter allowed runs from 1 to 3 half widths and depends on the scaled length
        // at slot k, not k + 1. A scaled length of 0.5 allows 1.5, and anything up to a third
        // allows only 1.
        const float limit = std::max(1.0f, 3.0f * Clamp01(a.scaledLengths[size_t(k)]));
        const Vector2f apart = nB - nA;
        const Vector2f together = nB + nA;
        // Falls towards 0 as the two normals become nearly equal or nearly opposite, where the
        // edges are almost parallel and their crossing is unreliable. It reaches 1 once both
        // squared distances are at least 0.02.
        const float blend = std::min(Clamp01(50.0f * Dot(apart, apart)), Clamp01(50.0f * Dot(together, together)));
        const float sB = Slope(B);
        const float sA = Slope(A);
        // Each edge line passes through its negated normal, as y = s * x + c.
        const float cB = nB.y - sB * nB.x;
        const float cA = nA.y - sA * nA.x;
        Vector2f miter = nB;
        if (std::fabs(sB - sA) >= 1e-5f)
        {
            // The point where both edge lines meet. With B = (0, 1) and A = (1, 0), x comes out
            // just short of -1 and y is -1, a square corner about 1.41 long. Slopes closer than
            // 1e-5 skip this division and leave the miter at nB.
            const float x = (cA - cB) / (sB - sA);
            miter = nB + (Vector2f(x, sB * x + cB) - nB) * blend;
        }
        // Shortens the miter to the limit without turning it, so a sharp corner does not grow a
        // long spike.
        if (Dot(miter, miter) > limit * limit)
            miter = miter * (limit / std::sqrt(Dot(miter, miter)));
        a.miters.push_back(miter);
    }
    // Keeps the total above zero even when every point coincides, so a distance divided by it is 0
    // rather than 0 / 0.
    a.totalLength = std::max(total, 1e-6f);
    return a;
}

// Copies everything out of the block, so the result stays valid after the block is freed.
Analysis ReadBack(const LineSegments& s)
{
    Analysis a;
    for (int32_t i = 0; i < s.count; ++i)
    {
        a.positions.push_back(s.Position(i));
        a.segmentLengths.push_back(s.segmentLengths[i]);
        a.scaledLengths.push_back(s.scaledLengths[i]);
        a.distances.push_back(s.distances[i]);
        a.normals.push_back(s.Normal(i));
    }
    for (int32_t k = 0; k + 2 < s.count; ++k)
        a.miters.push_back(s.Miter(k));
    a.totalLength = s.totalLength;
    return a;
}

// Each of the two register widths in turn; on a processor without AVX2 both runs take four lanes.
struct LaneForm
{
    // The choice of lanes is a setting outside this object, and the destructor puts it back to
    // false. The object therefore has to stay alive for the whole analysis it is meant to affect.
    explicit LaneForm(bool fourLanes) { SetLineSegmentsFourLanesForTests(fourLanes); }
    ~LaneForm() { SetLineSegmentsFourLanesForTests(false); }
};

Analysis AnalyseInGroups(const Matrix4x4f& m, const std::vector<Vector3f>& points, bool loop, float width, int32_t alignment)
{
    // For a loop this count includes the closing repeat, so it is one more than the number of
    // points the array really holds.
    const int32_t drawn = int32_t(points.size()) + (loop ? 1 : 0);
    LineSegments s;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(s.Allocate(drawn, loop));
    ComputeLineSegments(s, m, points.data(), drawn, loop, width, alignment);
    const Analysis a = ReadBack(s);
    s.Free();
    return a;
}

// Comparing bytes tells 0 from -0, which == would not. Two NaNs count as the same whatever their
// payload.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

void ExpectSameBits(const Analysis& expected, const Analysis& actual, const std::string& name)
{
    // The loops below index both sides by the expected size, so a mismatch has to stop the
    // comparison here.
    ASSERT_EQ(expected.positions.size(), actual.positions.size()) << name;
    ASSERT_EQ(expected.miters.size(), actual.miters.size()) << name;
    for (size_t i = 0; i < expected.positions.size(); ++i)
    {
        const Vector3f& p = expected.positions[i];
        const Vector3f& q = actual.positions[i];
        EXPECT_TRUE(SameBits(p.x, q.x) && SameBits(p.y, q.y) && SameBits(p.z, q.z)) << name << " position " << i;
        EXPECT_TRUE(SameBits(expected.segmentLengths[i], actual.segmentLengths[i])) << name << " length " << i;
        EXPECT_TRUE(SameBits(expected.scaledLengths[i], actual.scaledLengths[i])) << name << " scaled length " << i;
        EXPECT_TRUE(SameBits(expected.distances[i], actual.distances[i])) << name << " distance " << i;
        EXPECT_TRUE(SameBits(expected.normals[i].x, actual.normals[i].x) && SameBits(expected.normals[i].y, actual.normals[i].y))
            << name << " normal " << i << ": " << expected.normals[i].x << ", " << expected.normals[i].y << " against " << actual.normals[i].x
            << ", " << actual.normals[i].y;
    }
    for (size_t k = 0; k < expected.miters.size(); ++k)
        EXPECT_TRUE(SameBits(expected.miters[k].x, actual.miters[k].x) && SameBits(expected.miters[k].y, actual.miters[k].y))
            << name << " miter " << k << ": " << expected.miters[k].x << ", " << expected.miters[k].y << " against " << actual.miters[k].x
            << ", " << actual.miters[k].y;
    EXPECT_TRUE(SameBits(expected.totalLength, actual.totalLength)) << name << " total";
}

// A sine wave along x whose z drops by 0.05 a point, so neighbouring segments differ in direction,
// length and depth.
std::vector<Vector3f> Wave(int count, float step, float depth)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i)
        points.push_back(Vector3f(float(i) * step, std::sin(float(i) * 0.7f) * 0.3f, depth - 0.05f * float(i)));
    return points;
}
}

TEST(LineSegments, GroupsOfPointsAgreeWithTheRuleBitForBit)
{
    struct Shape
    {
        const char* name;
        std::vector<Vector3f> points;
    };
    std::vector<Shape> shapes = {
        {"one point", {{1, 2, -5}}},
        {"two points", {{-1, 0, -5}, {1, 0, -5}}},
        {"coincident points", {{0, 0, -5}, {0, 0, -5}, {0, 0, -5}, {1, 0, -5}, {1, 0, -5}, {2, 1, -5}}},
        {"every point the same", {{1, 1, -5}, {1, 1, -5}, {1, 1, -5}, {1, 1, -5}, {1, 1, -5}}},
        {"a coincident head, as a trail's first record", {{3, 1, -5}, {3, 1, -5}, {3, 2, -5}, {4, 2, -5}, {5, 3, -5}}},
        {"sharp reversal", {{0, 0, -5}, {5, 0, -5}, {0, 0.01f, -5}, {5, 0.02f, -5}}},
        {"along the view axis", {{0, 0, -5}, {0, 0, -7}, {1, 0, -7}, {1, 1, -7}, {1, 1, -9}}},
        {"behind the viewer", {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 4}}},
        {"on the axis planes", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}},
        {"square", {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 1, -5}}},
        {"short zig-zag", {{0, 0, -5}, {0.05f, 0.05f, -5}, {0.1f, 0, -5}, {0.15f, 0.05f, -5}, {0.2f, 0, -5}, {0.25f, 0.05f, -5}}},
    };
    // Lengths 2 to 13 reach every remainder modulo eight and both less and more than one full
    // register.
    for (int count = 2; count <= 13; ++count)
        shapes.push_back({"wave", Wave(count, 0.1f, -5.0f)});
    shapes.push_back({"long wave", Wave(101, 0.07f, -3.0f)});

    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f moved;
    // Rotation, translation and unequal scales bring all the matrix elements the analysis uses
    // into play. The quaternion's numbers only come close to unit length, hence the Normalize.
    moved.SetTRS(Vector3f(0.5f, -2.0f, -10.0f), Normalize(Quaternionf(0.1f, 0.3f, -0.2f, 0.927f)), Vector3f(1.5f, 0.7f, 2.0f));
    // Every shape runs with both register forms, both matrices, open and closed, and both
    // alignments. Width 0 turns the blending of normals off, while width 4 makes most segments
    // short enough for it.
    for (bool fourLanes : {false, true})
    for (const Shape& shape : shapes)
        for (const Matrix4x4f* m : {&identity, &moved})
            for (bool loop : {false, true})
                for (float width : {0.0f, 0.05f, 1.0f, 4.0f})
                    for (int32_t alignment : {0, 1})
                    {
                        // A loop needs at least two distinct slots to close, so the one-point
                        // shape runs only as an open line.
                        if (loop && shape.points.size() < 2)
                            continue;
                        const LaneForm form(fourLanes);
                        const std::string name = std::string(shape.name) + " of " + std::to_string(shape.points.size()) + (loop ? ", loop" : "") +
                                                 ", width " + std::to_string(width) + ", alignment " + std::to_string(alignment) +
                                                 (m == &moved ? ", moved" : "") + (fourLanes ? ", four lanes" : "");
                        ExpectSameBits(AnalyseOneByOne(*m, shape.points, loop, width, alignment),
                                       AnalyseInGroups(*m, shape.points, loop, width, alignment), name);
                    }
}

// A block made for the longest trail serves every shorter one.
TEST(LineSegments, OneBlockServesShorterLines)
{
    LineSegments s;
    ASSERT_TRUE(s.Allocate(40, false));
    Matrix4x4f identity;
    identity.SetIdentity();
    // The lengths shrink and grow again, so each run finds values left behind by a longer line
    // past its own end, and none of them may reach the result.
    for (int count : {40, 3, 17, 2})
    {
        const std::vector<Vector3f> points = Wave(count, 0.2f, -4.0f);
        ComputeLineSegments(s, identity, points.data(), count, false, 0.3f, 0);
        EXPECT_EQ(s.count, count);
        const Analysis expected = AnalyseOneByOne(identity, points, false, 0.3f, 0);
        // Miters are derived from the positions, lengths and normals, so comparing them and the
        // total also covers the stages before.
        EXPECT_TRUE(SameBits(expected.totalLength, s.totalLength)) << count;
        for (int32_t k = 0; k + 2 < count; ++k)
            EXPECT_TRUE(SameBits(expected.miters[size_t(k)].x, s.miterX[k])) << count << " miter " << k;
    }
    s.Free();
}

// Lines analysed together give what each gives alone, whatever their lengths.
TEST(LineSegments, LinesAnalysedTogetherAgreeWithEachAlone)
{
    Matrix4x4f toView;
    toView.SetTranslate(Vector3f(0.2f, -0.1f, -8.0f));
    // Lines of very different lengths, and lines of similar lengths that take most of their steps
    // together, with short and long segments mixed in each.
    std::vector<Vector3f> zigzag = Wave(40, 0.05f, -1.0f);
    // Moving every third point by 2 in x makes two segments of about 2 for each short one.
    for (size_t i = 0; i < zigzag.size(); i += 3)
        zigzag[i].x += 2.0f;
    // The first set mixes lengths from 2 to 65, so lines finish at very different steps; the
    // second stays within 38 to 44. Only the first eight entries are written out.
    std::vector<Vector3f> sets[2][kLineSegmentsTogether] = {
        {Wave(65, 0.05f, 0.0f), {{3, 1, 0}, {3, 1, 0}, {3, 2, 0}, {4, 2, 0}}, Wave(2, 0.3f, 1.0f), Wave(30, 0.01f, -2.0f), Wave(7, 0.02f, 0.5f),
         zigzag, Wave(64, 0.05f, -1.0f), Wave(3, 0.5f, 2.0f)},
        {Wave(41, 0.05f, 0.0f), zigzag, Wave(38, 0.3f, 1.0f), Wave(43, 0.01f, -2.0f), Wave(40, 0.02f, 0.5f), Wave(39, 0.04f, -0.5f),
         Wave(44, 0.05f, -1.0f), Wave(42, 0.1f, 2.0f)},
    };
    float widths[kLineSegmentsTogether] = {1.0f, 0.2f, 0.5f, 0.0f, 0.3f, 2.0f, 0.05f, 1.0f};
    for (int32_t l = 8; l < kLineSegmentsTogether; ++l)
    {
        sets[0][l] = Wave(5 + 9 * (l - 8), 0.03f * float(l - 6), 0.2f * float(l));
        sets[1][l] = Wave(37 + l, 0.01f * float(l - 6), -0.1f * float(l));
        widths[l] = 0.1f * float(l - 7);
    }
    // Counts from one line up to a full set cover the partly filled groups. Only the first count
    // entries of the arrays are set, so the analysis must not touch the rest.
    for (bool fourLanes : {false, true})
    for (const auto& shapes : sets)
    for (int32_t count = 1; count <= kLineSegmentsTogether; ++count)
    {
        const LaneForm form(fourLanes);
        LineSegments blocks[kLineSegmentsTogether];
        LineSegments* segments[kLineSegmentsTogether];
        LineSegmentsRequest requests[kLineSegmentsTogether];
        for (int32_t l = 0; l < count; ++l)
        {
            ASSERT_TRUE(blocks[l].Allocate(int32_t(shapes[l].size()), false));
            segments[l] = &blocks[l];
            // The request points into the shape's own storage, which has to stay in place until
            // the analysis is done.
            requests[l] = LineSegmentsRequest{shapes[l].data(), int32_t(shapes[l].size()), widths[l]};
        }
        ComputeLineSegmentsTogether(segments, requests, count, toView, false, 0, true);
        for (int32_t l = 0; l < count; ++l)
        {
            ExpectSameBits(AnalyseOneByOne(toView, shapes[l], false, widths[l], 0), ReadBack(blocks[l]),
                           "line " + std::to_string(l) + " of " + std::to_string(count) + (fourLanes ? ", four lanes" : ""));
            blocks[l].Free();
        }
    }
}

// Lines whose points after the first are read backwards from rings of four-float records give
// what their points in order give alone: rings read whole, wrapping after one record, a few or
// most, runs shorter and longer than a register, in a full set and a partial one. The unused
// fourth float of every record holds a NaN that must not reach the analysis. Without miters the
// rest stays the same.
TEST(LineSegments, LinesReadFromRingsAgreeWithTheirPointsAlone)
{
    Matrix4x4f toView;
    toView.SetTRS(Vector3f(0.3f, -0.2f, -9.0f), Normalize(Quaternionf(0.1f, 0.3f, -0.2f, 0.927f)), Vector3f(1, 1, 1));
    // Not a multiple of four or eight, so the wrap falls at varying places within a register.
    const uint64_t ringLength = 23;
    struct Case
    {
        uint64_t newest;
        int32_t records;
    };
    // Each row gives the slot of the newest record and how many to read backwards. {22, 23} runs
    // down to slot 0 without wrapping, {0, 17} wraps after one record, and {5, 1} reads a single
    // one.
    const Case cases[] = {{22, 23}, {3, 23}, {0, 17}, {10, 11}, {12, 9}, {5, 1}, {1, 2}, {20, 21}, {7, 16}, {15, 23}, {0, 1}, {9, 20}, {18, 5}, {2, 12}, {6, 7}, {11, 22}};
    // The table is indexed by line, so it has to grow or shrink with the size of a full set.
    static_assert(sizeof(cases) / sizeof(cases[0]) == kLineSegmentsTogether, "a full set of rings");
    for (bool fourLanes : {false, true})
        for (int32_t count : {kLineSegmentsTogether, 5})
            for (bool miters : {true, false})
            {
                const LaneForm form(fourLanes);
                std::vector<float> rings[kLineSegmentsTogether];
                std::vector<Vector3f> points[kLineSegmentsTogether];
                LineSegments blocks[kLineSegmentsTogether];
                LineSegments* segments[kLineSegmentsTogether];
                LineSegmentsRequest requests[kLineSegmentsTogether];
                for (int32_t l = 0; l < count; ++l)
                {
                    const Case& c = cases[l];
                    const std::vector<Vector3f> wave = Wave(int32_t(ringLength) + 1, 0.05f + 0.01f * float(l), -1.0f - 0.1f * float(l));
                    // Slots that no record fills stay NaN as well, so reading past the run or in
                    // the wrong direction spoils the result visibly.
                    rings[l].assign(4 * ringLength, std::nanf(""));
                    // The first point is passed directly through the request; only the later ones
                    // come from the ring.
                    points[l] = {wave[0]};
                    for (int32_t k = 0; k < c.records; ++k)
                    {
                        // The ring length is added before subtracting because the numbers are
                        // unsigned and k can exceed the newest slot. With newest 3, k = 5 gives (3
                        // + 23 - 5) % 23 = 21, after slots 3, 2, 1, 0 and 22.
                        const uint64_t at = (c.newest + ringLength - uint64_t(k)) % ringLength;
                        // Copies the three coordinates and leaves the record's fourth float as
                        // NaN.
                        std::memcpy(&rings[l][4 * at], &wave[size_t(k) + 1], sizeof(Vector3f));
                        points[l].push_back(wave[size_t(k) + 1]);
                    }
                    ASSERT_TRUE(blocks[l].Allocate(c.records + 1, false));
                    segments[l] = &blocks[l];
                    // The address is taken only after the last push_back, which could have moved
                    // the points.
                    requests[l] = LineSegmentsRequest{&points[l][0], c.records + 1, 0.2f + 0.1f * float(l % 3)};
                    requests[l].ring = rings[l].data();
                    requests[l].ringLength = ringLength;
                    requests[l].ringNewest = c.newest;
                }
                ComputeLineSegmentsTogether(segments, requests, count, toView, false, 0, miters);
                for (int32_t l = 0; l < count; ++l)
                {
                    Analysis expected = AnalyseOneByOne(toView, points[l], false, requests[l].width, 0);
                    Analysis actual = ReadBack(blocks[l]);
                    if (!miters)
                    {
                        // ReadBack copies the miter entries whether or not they were computed, so
                        // both sides drop them here and the remaining values are still compared.
                        expected.miters.clear();
                        actual.miters.clear();
                    }
                    ExpectSameBits(expected, actual,
                                   "ring " + std::to_string(l) + " of " + std::to_string(count) + (miters ? "" : ", no miters") + (fourLanes ? ", four lanes" : ""));
                    blocks[l].Free();
                }
            }
}
