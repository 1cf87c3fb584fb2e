// Particle trails as ribbons: the strip of one trail (vertex order, sides, texture coordinates,
// width and colour) and the trail job that writes every trail of a system into its range.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/GradientColorPass.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/TrailGeometry.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"

namespace
{
struct TrailVertex
{
    Vector3f position;
    uint8_t color[4];
    float u, v;
};
static_assert(sizeof(TrailVertex) == 24, "unlit trail vertex");

struct LitTrailVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    float u, v;
    float tangent[4];
};
static_assert(sizeof(LitTrailVertex) == 52, "lit trail vertex");

// The strip's parameters with white colours, unit width factor and the given texture mode.
struct StripFixture
{
    MinMaxCurve width;
    MinMaxGradient colors;
    TrailStripParams params;

    explicit StripFixture(int32_t textureMode = 0)
    {
        width.Reset(kCurveModeConstant, 1.0f);
        colors.Reset(kGradientModeColor);
        params.widthOverTrail = &width;
        params.colorOverTrail = &colors;
        params.widthRandom = 0.0f;
        params.colorRandom = 0.0f;
        params.width = 1.0f;
        params.color = ColorRGBA32(255, 255, 255, 255);
        params.textureMode = textureMode;
        params.swapColorBytes = false;
    }

    template<class Vertex = TrailVertex>
    std::vector<Vertex> Build(const std::vector<Vector3f>& points, const Matrix4x4f& viewToWorld = Matrix4x4f().SetIdentity())
    {
        const int32_t n = int32_t(points.size());
        std::vector<Vertex> out(size_t(2 * n + 2));
        LineSegments segments;
        EXPECT_TRUE(segments.Allocate(n, false));
        auto build = sizeof(Vertex) == 52 ? &BuildTrailStripLit : &BuildTrailStrip;
        uint8_t* end = build(reinterpret_cast<uint8_t*>(out.data()), segments, params, Matrix4x4f().SetIdentity(), viewToWorld, points.data(), n);
        EXPECT_EQ(end, reinterpret_cast<uint8_t*>(out.data() + out.size()));
        segments.Free();
        return out;
    }
};

// The first vertex of point i in a strip (point 0 has three, the last three, the others two).
size_t FirstVertexOf(size_t i)
{
    return i == 0 ? 0 : 2 * i + 1;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void ExpectPosition(const Vector3f& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}
}

TEST(TrailStrip, TwoPointsGiveSixVerticesWithRepeatedEnds)
{
    StripFixture strip;
    // A segment along x in front of the camera: the sides lie along y, half the width each way,
    // and the first vertex of both pairs on the same side.
    const std::vector<TrailVertex> v = strip.Build({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    ASSERT_EQ(v.size(), 6u);
    const float a = v[0].position.y;
    EXPECT_NEAR(std::fabs(a), 0.5f, 1e-5f);
    ExpectPosition(v[0].position, 0, a, 5);
    ExpectPosition(v[1].position, 0, a, 5);
    ExpectPosition(v[2].position, 0, -a, 5);
    ExpectPosition(v[3].position, 1, a, 5);
    ExpectPosition(v[4].position, 1, -a, 5);
    ExpectPosition(v[5].position, 1, -a, 5);
    const float vs[6] = {1, 1, 0, 1, 0, 0};
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(v[k].v, vs[k]) << k;
        EXPECT_EQ(std::vector<uint8_t>(v[k].color, v[k].color + 4), (std::vector<uint8_t>{255, 255, 255, 255})) << k;
    }
}

TEST(TrailStrip, TextureModesLayUAlongTheTrail)
{
    // Segments of 1, 2, 3 and 4: running distances 0, 1, 3, 6, 10.
    const std::vector<Vector3f> points = {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(3, 0, 5), Vector3f(6, 0, 5), Vector3f(10, 0, 5)};
    struct Case
    {
        int32_t mode;
        float u[5];
    };
    const Case cases[] = {
        {kTrailTextureStretch, {0, 0.1f, 0.3f, 0.6f, 1}},
        {kTrailTextureTile, {0, 1, 3, 6, 10}},
        {kTrailTextureDistributePerSegment, {0, 0.25f, 0.5f, 0.75f, 1}},
        {kTrailTextureRepeatPerSegment, {0, 1, 2, 3, 4}},
        {7, {0, 0.1f, 0.3f, 0.6f, 1}},
    };
    for (const Case& c : cases)
    {
        StripFixture strip(c.mode);
        const std::vector<TrailVertex> v = strip.Build(points);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(v[FirstVertexOf(i)].u, c.u[i], 1e-5f * (1 + c.u[i])) << "mode " << c.mode << " point " << i;
    }
}

TEST(TrailStrip, PointsAtOnePositionUseTheStartOfTheCurves)
{
    StripFixture strip(kTrailTextureTile);
    // A width rising from 0.5 at the trail's start: all points sit at its start.
    particle_samples::SetKeys(strip.width.EditMaxCurve(), {particle_samples::Key(0, 0.5f, 1, 1), particle_samples::Key(1, 1.5f, 1, 1)});
    strip.width.SetMode(kCurveModeCurve);
    strip.width.CalculateIsOptimized();
    const std::vector<TrailVertex> v = strip.Build({Vector3f(2, 2, 5), Vector3f(2, 2, 5), Vector3f(2, 2, 5)});
    for (size_t k = 0; k < v.size(); ++k)
        EXPECT_EQ(v[k].u, 0.0f) << k;
    EXPECT_NEAR(Distance(v[0].position, v[2].position), 0.5f, 1e-5f);
    EXPECT_NEAR(Distance(v[3].position, v[4].position), 0.5f, 1e-5f);
    EXPECT_NEAR(Distance(v[5].position, v[6].position), 0.5f, 1e-5f);
}

TEST(TrailStrip, RandomBetweenTwoConstantsScalesEveryPoint)
{
    StripFixture strip;
    strip.width.Reset(kCurveModeRandomBetweenConstants, 3.0f);
    strip.width.SetMinScalar(1.0f);
    strip.params.widthRandom = 0.5f;
    strip.params.width = 0.25f;
    const std::vector<TrailVertex> v = strip.Build({Vector3f(0, 0, 5), Vector3f(2, 0, 5), Vector3f(4, 0, 5)});
    EXPECT_NEAR(Distance(v[0].position, v[2].position), 0.5f, 1e-5f);
    EXPECT_NEAR(Distance(v[3].position, v[4].position), 0.5f, 1e-5f);
    EXPECT_NEAR(Distance(v[5].position, v[6].position), 0.5f, 1e-5f);
}

TEST(TrailStrip, ColoursMultiplyAndSwapForTheDevice)
{
    StripFixture strip;
    strip.params.color = ColorRGBA32(255, 128, 0, 255);
    strip.colors.GetMaxColor() = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    std::vector<TrailVertex> v = strip.Build({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    // (128 × (trail colour + 1)) >> 8 and (255 × 256) >> 8.
    EXPECT_EQ(std::vector<uint8_t>(v[0].color, v[0].color + 4), (std::vector<uint8_t>{255, 64, 0, 255}));
    strip.params.swapColorBytes = true;
    v = strip.Build({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    EXPECT_EQ(std::vector<uint8_t>(v[0].color, v[0].color + 4), (std::vector<uint8_t>{0, 64, 255, 255}));
}

TEST(TrailStrip, TheLitFormCarriesTheCameraAxisAsNormal)
{
    StripFixture strip;
    Matrix4x4f viewToWorld;
    viewToWorld.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f), Vector3f(1, 1, 1));
    const std::vector<LitTrailVertex> v = strip.Build<LitTrailVertex>({Vector3f(0, 0, 5), Vector3f(1, 0, 5)}, viewToWorld);
    ASSERT_EQ(v.size(), 6u);
    for (const LitTrailVertex& vertex : v)
    {
        EXPECT_NEAR(vertex.normal.x, viewToWorld.Get(0, 2), 1e-6f);
        EXPECT_NEAR(vertex.normal.y, viewToWorld.Get(1, 2), 1e-6f);
        EXPECT_NEAR(vertex.normal.z, viewToWorld.Get(2, 2), 1e-6f);
        EXPECT_EQ(vertex.tangent[3], 1.0f);
    }
    const std::vector<TrailVertex> unlit = strip.Build({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    for (size_t k = 0; k < v.size(); ++k)
    {
        const Vector3f expected = viewToWorld.MultiplyPoint3(unlit[k].position);
        ExpectPosition(v[k].position, expected.x, expected.y, expected.z);
        EXPECT_EQ(v[k].u, unlit[k].u);
        EXPECT_EQ(v[k].v, unlit[k].v);
    }
}

// Every pair sits either side of its point by the side the analysis gives it (the first point's
// normal, the reversed miters inside, the last normal), carried to the output frame as the point
// is, in the order: A of the first point, the pairs, B of the last. Strips of every length up to a
// few groups, so that every lane of a group and every short last group are written.
TEST(TrailStrip, EveryPairLiesEitherSideOfItsPointAtEveryLength)
{
    Matrix4x4f viewToWorld;
    viewToWorld.SetTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.2f, 0.5f, -0.1f, 0.84f)), Vector3f(1, 1, 1));
    const float* m = viewToWorld.m_Data;
    struct EightLanesAgain
    {
        ~EightLanesAgain() { SetLineSegmentsFourLanesForTests(false); }
    } restore;
    for (bool fourLanes : {false, true})
    for (bool curvedWidth : {false, true})
        for (int32_t n = 2; n <= 19; ++n)
        {
            // Either register width writes the same strip (both are four lanes without AVX2).
            SetLineSegmentsFourLanesForTests(fourLanes);
            StripFixture strip;
            strip.params.width = 0.3f;
            if (curvedWidth)
            {
                particle_samples::SetKeys(strip.width.EditMaxCurve(), {particle_samples::Key(0, 0.5f, 1, 1), particle_samples::Key(1, 1.5f, 1, 1)});
                strip.width.SetMode(kCurveModeCurve);
                strip.width.CalculateIsOptimized();
            }
            std::vector<Vector3f> points;
            for (int32_t i = 0; i < n; ++i)
                points.push_back(Vector3f(0.4f * float(i), std::sin(0.9f * float(i)), 6.0f + 0.1f * float(i)));
            const std::vector<TrailVertex> v = strip.Build(points, viewToWorld);
            ASSERT_EQ(v.size(), size_t(2 * n + 2));

            LineSegments s;
            ASSERT_TRUE(s.Allocate(n, false));
            ComputeLineSegments(s, Matrix4x4f().SetIdentity(), points.data(), n, false, strip.params.width, 0);
            for (int32_t i = 0; i < n; ++i)
            {
                const Vector2f side = i == 0 ? s.Normal(1) : (i == n - 1 ? s.Normal(n - 1) : s.Miter(i - 1) * -1.0f);
                const float t = s.distances[i] / s.totalLength;
                const float half = 0.5f * (curvedWidth ? 0.5f + t : 1.0f) * strip.params.width;
                const float hx = half * side.x, hy = half * side.y;
                const Vector3f p = s.Position(i);
                for (int32_t sign : {1, -1})
                {
                    const TrailVertex& vertex = v[FirstVertexOf(size_t(i)) + (i == 0 ? 1 : 0) + (sign > 0 ? 0 : 1)];
                    for (int c = 0; c < 3; ++c)
                    {
                        const float world = ((m[c] * p.x + m[4 + c] * p.y) + m[8 + c] * p.z) + m[12 + c];
                        const float offset = m[c] * hx + m[4 + c] * hy;
                        const float expected = sign > 0 ? world + offset : world - offset;
                        const float actual = (&vertex.position.x)[c];
                        if (curvedWidth)
                            EXPECT_NEAR(actual, expected, 1e-4f) << n << " point " << i << " side " << sign << " axis " << c << (fourLanes ? ", four lanes" : "");
                        else
                            EXPECT_EQ(actual, expected) << n << " point " << i << " side " << sign << " axis " << c << (fourLanes ? ", four lanes" : "");
                    }
                    EXPECT_EQ(vertex.v, sign > 0 ? 1.0f : 0.0f) << n << " point " << i;
                    EXPECT_NEAR(vertex.u, t, 1e-6f) << n << " point " << i;
                }
            }
            EXPECT_EQ(std::memcmp(&v[0], &v[1], sizeof(TrailVertex)), 0) << n;
            EXPECT_EQ(std::memcmp(&v[size_t(2 * n)], &v[size_t(2 * n + 1)], sizeof(TrailVertex)), 0) << n;
            s.Free();
        }
}

TEST(TrailStrip, SeveralTrailsInOneCallAreEachWrittenAsAlone)
{
    Matrix4x4f viewToWorld;
    viewToWorld.SetTRS(Vector3f(-1, 2, 0.5f), Normalize(Quaternionf(-0.3f, 0.1f, 0.4f, 0.86f)), Vector3f(1, 1, 1));
    struct EightLanesAgain
    {
        ~EightLanesAgain() { SetLineSegmentsFourLanesForTests(false); }
    } restore;
    // Lengths around a register of points, and a lone point between them (written one point at a
    // time, so it splits the run of short strips).
    const std::vector<int32_t> lengths = {9, 2, 17, 1, 8, 33, 3};
    for (bool fourLanes : {false, true})
        for (bool lit : {false, true})
        {
            SetLineSegmentsFourLanesForTests(fourLanes);
            StripFixture strip(kTrailTextureTile);
            std::vector<LineSegments> segments(lengths.size());
            std::vector<const LineSegments*> pointers;
            std::vector<TrailStripParams> params;
            size_t bytes = 0;
            for (size_t t = 0; t < lengths.size(); ++t)
            {
                const int32_t n = lengths[t];
                std::vector<Vector3f> points;
                for (int32_t i = 0; i < n; ++i)
                    points.push_back(Vector3f(0.3f * float(i) + float(t), std::cos(0.7f * float(i + int32_t(t))), 4.0f + 0.2f * float(i)));
                ASSERT_TRUE(segments[t].Allocate(n, false));
                params.push_back(strip.params);
                params.back().width = 0.2f + 0.1f * float(t);
                params.back().color = ColorRGBA32(uint8_t(40 * t), 200, uint8_t(255 - 30 * t), 255);
                ComputeLineSegments(segments[t], Matrix4x4f().SetIdentity(), points.data(), n, false, params.back().width, 0);
                pointers.push_back(&segments[t]);
                bytes += size_t(2 * n + 2) * (lit ? kLitTrailVertexStride : kUnlitTrailVertexStride);
            }
            std::vector<uint8_t> alone(bytes), together(bytes);
            uint8_t* out = alone.data();
            for (size_t t = 0; t < lengths.size(); ++t)
                out = WriteTrailStrip(out, segments[t], params[t], viewToWorld, lit);
            const uint8_t* end = WriteTrailStrips(together.data(), pointers.data(), params.data(), int32_t(lengths.size()), viewToWorld, lit);
            EXPECT_EQ(end - together.data(), out - alone.data()) << (lit ? "lit" : "short") << (fourLanes ? ", four lanes" : "");
            EXPECT_EQ(std::memcmp(alone.data(), together.data(), size_t(out - alone.data())), 0) << (lit ? "lit" : "short") << (fourLanes ? ", four lanes" : "");
            for (LineSegments& s : segments)
                s.Free();
        }
}

namespace
{
// One system's trail job run directly on a destination of `vertexCount` vertices followed by a
// guard area that must stay untouched.
class TrailJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = CreateParticleSystemSharedData();
        trail().SetEnabled(true);
        trail().inheritParticleColor = false;
        ResetParticles(*shared.particles, 3);
        shared.particles->EnableTrails();
        for (size_t i = 0; i < 3; ++i)
            shared.particles->Channel(kParticlePositionZ)[i] = 5.0f;
        record.viewToWorld = Matrix4x4f().SetIdentity();
        record.pointsToView = Matrix4x4f().SetIdentity();
        record.localToWorld = Matrix4x4f().SetIdentity();
        record.scale = Vector3f(1, 1, 1);
    }
    void TearDown() override
    {
        if (shared.particles != nullptr)
            ReleaseParticleSystemSharedData(shared);
    }
    TrailModule& trail() { return shared.modules->m_TrailModule; }

    void AddRecord(size_t i, const Vector3f& p)
    {
        ParticleSystemParticles& particles = *shared.particles;
        uint64_t& head = particles.TrailHeads()[i];
        head = (head + 1) % particles.GetTrailRingLength();
        particles.TrailRow(i)[head] = ParticleTrailRecord{p.x, p.y, p.z, 0.0f};
        ++particles.TrailCounts()[i];
    }

    // Runs the job over `vertexCount` vertices; answers the destination. The job takes the
    // fixture's hold on the buffer, so a second hold keeps it for the checks.
    std::vector<uint8_t> Run(uint32_t vertexCount)
    {
        const uint32_t stride = trail().generateLightingData ? kLitTrailVertexStride : kUnlitTrailVertexStride;
        std::vector<uint8_t> out(size_t(vertexCount) * stride + kGuardBytes, kGuard);
        ParticleJobBlock* block = AllocateParticleJobData(1, sizeof(ParticleTrailJobData), alignof(ParticleTrailJobData));
        block->requests[0] = ParticleGeometryOutput{out.data(), nullptr, vertexCount, 0, stride};
        record.shared = shared;
        RetainParticleSystemSharedData(record.shared);
        TrailRecordsOf(block)[0] = record;
        ParticleTrailGeometryJob::Execute(block->requests, 0);
        FreeParticleJobData(block);
        for (size_t k = out.size() - kGuardBytes; k < out.size(); ++k)
            EXPECT_EQ(out[k], kGuard) << "written past the range at byte " << k;
        out.resize(out.size() - kGuardBytes);
        return out;
    }
    static std::vector<TrailVertex> Vertices(const std::vector<uint8_t>& bytes)
    {
        std::vector<TrailVertex> v(bytes.size() / sizeof(TrailVertex));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(TrailVertex));
        return v;
    }

    static constexpr size_t kGuardBytes = 64;
    static constexpr uint8_t kGuard = 0xA5;
    ParticleSystemSharedData shared;
    ParticleTrailJobData record{};
};
}

TEST_F(TrailJob, EachTrailFollowsTheLastWithoutGaps)
{
    // Particle 0 has no records, 1 has one, 2 has two: 0 + 6 + 8 vertices.
    ParticleSystemParticles& particles = *shared.particles;
    particles.Channel(kParticlePositionX)[1] = 1.0f;
    AddRecord(1, Vector3f(1, 3, 5));
    particles.Channel(kParticlePositionX)[2] = 2.0f;
    AddRecord(2, Vector3f(2, 6, 5));
    AddRecord(2, Vector3f(2, 4, 5));
    ASSERT_EQ(CountTrailVertices(particles), 14u);
    const std::vector<TrailVertex> v = Vertices(Run(14));
    ASSERT_EQ(v.size(), 14u);
    // Particle 1: its position (1, 0) first, its record (1, 3) last.
    EXPECT_NEAR(v[0].position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v[5].position.y, 3.0f, 1e-5f);
    // Particle 2: the head, the newest record (2, 4), the oldest (2, 6).
    EXPECT_NEAR(v[6].position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v[9].position.y, 4.0f, 1e-5f);
    EXPECT_NEAR(v[13].position.y, 6.0f, 1e-5f);
    for (const TrailVertex& vertex : v)
        EXPECT_EQ(std::vector<uint8_t>(vertex.color, vertex.color + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(TrailJob, ARingThatWrapsIsReadNewestFirst)
{
    // Rings read from every kind of start: whole, wrapping after a few records or after most of
    // them, runs both shorter and longer than a group of four.
    ParticleSystemParticles& particles = *shared.particles;
    particles.LayOutTrails(particles.GetCapacity(), 16);
    const uint64_t ringLength = particles.GetTrailRingLength();
    ASSERT_EQ(ringLength, 16u);
    struct Case
    {
        uint64_t start;
        int count;
    };
    const Case cases[] = {{14, 4}, {0, 16}, {5, 16}, {13, 9}, {2, 7}, {15, 16}, {9, 11}};
    for (const Case& c : cases)
    {
        particles.TrailStarts()[0] = c.start;
        particles.TrailHeads()[0] = (c.start + ringLength - 1) % ringLength;
        particles.TrailCounts()[0] = 0;
        for (int k = 1; k <= c.count; ++k)
            AddRecord(0, Vector3f(0, float(k), 5));
        ASSERT_EQ(CountTrailVertices(particles), uint64_t(2 * c.count + 4));
        const std::vector<TrailVertex> v = Vertices(Run(uint32_t(2 * c.count + 4)));
        // Point i has its pair at vertices 2i + 1 and 2i + 2, either side of it.
        for (int i = 1; i <= c.count; ++i)
            EXPECT_NEAR(0.5f * (v[size_t(2 * i + 1)].position.y + v[size_t(2 * i + 2)].position.y), float(c.count + 1 - i), 1e-5f)
                << "start " << c.start << ", " << c.count << " records, point " << i;
    }
}

TEST_F(TrailJob, TheHeadOfAnExpiredTrailInWorldSpace)
{
    ParticleSystemParticles& particles = *shared.particles;
    particles.Channel(kParticlePositionY)[0] = 1.0f;
    particles.Channel(kParticleAge)[0] = 101.0f;
    AddRecord(0, Vector3f(0, 7, 5));
    record.localToWorld.SetTranslate(Vector3f(0, 10, 0));
    struct Case
    {
        bool headsInWorld;
        float age;
        float headY;
    };
    const Case cases[] = {{true, 101.0f, 7.0f}, {false, 101.0f, 1.0f}, {true, 50.0f, 11.0f}};
    for (const Case& c : cases)
    {
        record.headsInWorld = c.headsInWorld;
        particles.Channel(kParticleAge)[0] = c.age;
        const std::vector<TrailVertex> v = Vertices(Run(6));
        // The head is the centre of the strip's first pair.
        EXPECT_NEAR(0.5f * (v[0].position.y + v[2].position.y), c.headY, 1e-5f) << c.headsInWorld << " " << c.age;
    }
}

TEST_F(TrailJob, WidthFromTheParticleSize)
{
    ParticleSystemParticles& particles = *shared.particles;
    particles.EnableSize3D();
    AddRecord(0, Vector3f(10, 0, 5));
    trail().sizeAffectsWidth = true;
    struct Case
    {
        bool meshMode;
        float x, y, z;
    };
    const Case cases[] = {{false, 2, 8, 123}, {true, 2, 4, 8}};
    for (const Case& c : cases)
    {
        record.sizeAffectsWidth = true;
        record.meshMode = c.meshMode;
        particles.Channel(kParticleStartSizeX)[0] = c.x;
        particles.Channel(kParticleStartSizeY)[0] = c.y;
        particles.Channel(kParticleStartSizeZ)[0] = c.z;
        const std::vector<TrailVertex> v = Vertices(Run(6));
        EXPECT_NEAR(Distance(v[0].position, v[2].position), 4.0f, 1e-4f) << c.meshMode;
    }
    record.sizeAffectsWidth = false;
    EXPECT_NEAR(Distance(Vertices(Run(6))[0].position, Vertices(Run(6))[2].position), 1.0f, 1e-5f);
}

TEST_F(TrailJob, TheColourOfTheParticleOverItsLife)
{
    ParticleSystemParticles& particles = *shared.particles;
    AddRecord(0, Vector3f(10, 0, 5));
    record.inheritParticleColor = true;
    particles.Colors()[0] = ColorRGBA32(200, 100, 50, 255);
    // The particle's colour times the colour over its life, (c × (m + 1)) >> 8 per channel; a
    // start lifetime of 0 evaluates at time 0 rather than at a NaN.
    particles.Channel(kParticleInverseStartLifetime)[0] = INFINITY;
    trail().colorOverLifetime.Reset(kGradientModeColor);
    trail().colorOverLifetime.GetMaxColor() = ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f);
    const std::vector<TrailVertex> v = Vertices(Run(6));
    EXPECT_EQ(std::vector<uint8_t>(v[0].color, v[0].color + 4), (std::vector<uint8_t>{200, 100, 0, 255}));
}

// The colour over the trail of each particle: one colour for all of them, or a pick between two
// colours by each particle's own random value.
TEST_F(TrailJob, TheColourOverTheTrailOfEachParticle)
{
    ParticleSystemParticles& particles = *shared.particles;
    const uint32_t seeds[3] = {12345u, 987654321u, 4000000000u};
    for (size_t i = 0; i < 3; ++i)
    {
        particles.RandomSeeds()[i] = seeds[i];
        particles.Channel(kParticlePositionX)[i] = float(i);
        AddRecord(i, Vector3f(float(i), 2, 5));
    }
    for (MinMaxGradientMode mode : {kGradientModeColor, kGradientModeRandomBetweenColors})
    {
        MinMaxGradient& gradient = trail().colorOverTrail;
        gradient.Reset(mode);
        gradient.GetMinColor() = ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f);
        gradient.GetMaxColor() = ColorRGBAf(0.0f, 0.6f, 1.0f, 0.5f);
        const std::vector<TrailVertex> v = Vertices(Run(18));
        ASSERT_EQ(v.size(), 18u);
        for (size_t i = 0; i < 3; ++i)
        {
            // White particles over a white life: the vertex colour is the colour over the trail.
            const ColorRGBA32 expected = colorpass::EvaluateOne(gradient, 0.0f, ParticleRandom01(seeds[i], kTrailColorRandomOffset));
            for (size_t k = 6 * i; k < 6 * i + 6; ++k)
                EXPECT_EQ(std::vector<uint8_t>(v[k].color, v[k].color + 4), (std::vector<uint8_t>{expected.r, expected.g, expected.b, expected.a}))
                    << "mode " << mode << ", particle " << i << ", vertex " << k;
        }
    }
}

TEST_F(TrailJob, StopsAtTheEndOfItsRange)
{
    // The range was sized for one trail of one record; the rings have grown since.
    AddRecord(0, Vector3f(1, 0, 5));
    AddRecord(1, Vector3f(2, 0, 5));
    AddRecord(1, Vector3f(3, 0, 5));
    const std::vector<TrailVertex> v = Vertices(Run(6));
    EXPECT_NEAR(v[5].position.x, 1.0f, 1e-5f);
    // A range with room left over (rings shrank) collapses the rest instead of leaving stale bytes.
    const std::vector<uint8_t> bytes = Run(20);
    for (size_t k = 14 * sizeof(TrailVertex); k < bytes.size(); ++k)
        ASSERT_EQ(bytes[k], 0u) << k;
}

