/*
 * Tests the legacy particle renderer in three areas: the vertex format and texture frame table,
 * the upgrade of old stored data, and the quads built from particles. The first two work on real
 * components from the shared game-object fixture. The quad tests need no game object: they fill a
 * render-data struct, call the builder directly and compare corner positions or colour bytes.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "Modules/ParticlesLegacy/LegacyParticleQuads.h"
#include "Modules/ParticlesLegacy/LegacyParticleRendering.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"

namespace
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The quads' format: position, normal, colour and one texture coordinate in one 36-byte stream.
TEST_F(LegacyParticleTest, QuadsAreDrawnWithMask15InOneStream)
{
    EXPECT_EQ(kLegacyParticleChannels, 15u);
    const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(kLegacyParticleChannels);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetAvailableChannels(), 15u);
    EXPECT_EQ(format->GetStreamCount(), 1);
    // The vertex size is the furthest end of any channel: 12 bytes of position, 12 of normal, 4 of
    // colour and 8 of texture coordinate make 36. Channels with dimension 0 are absent from the
    // format and are skipped.
    uint32_t end = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = format->GetLayout()[c];
        if (channel.dimension != 0)
            end = std::max(end, uint32_t(channel.offset) + GetVertexFormatSize(channel.format) * channel.dimension);
    }
    EXPECT_EQ(end, 36u);
}

TEST_F(LegacyParticleTest, TheFrameTableFollowsTheTilesAndRefusesHugeGrids)
{
    ParticleRenderer& renderer = *Make("ParticleRenderer").QueryComponent<ParticleRenderer>();
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    const dynamic_array<Rectf>& frames = renderer.GetUVFrames();
    ASSERT_EQ(frames.size(), 8u);
    // Four columns by two rows give frames 0.25 wide and 0.5 high. Frames count from the top row,
    // whose lower edge is at y 0.5. Frame 5 is row 1, column 1, hence x 0.25 and y 0.
    EXPECT_EQ(frames[0].x, 0.0f);
    EXPECT_EQ(frames[0].y, 0.5f);
    EXPECT_EQ(frames[0].width, 0.25f);
    EXPECT_EQ(frames[0].height, 0.5f);
    EXPECT_EQ(frames[5].x, 0.25f);
    EXPECT_EQ(frames[5].y, 0.0f);

    LogCapture log;
    // Each call is refused by itself, so the message appears twice. As the first leaves the column
    // count at 4, the second asks for 4 by 100000 and is still too large.
    renderer.SetUVAnimationXTile(100000);
    renderer.SetUVAnimationYTile(100000);
    EXPECT_EQ(log.Count("the frame table is kept"), 2u);
    EXPECT_EQ(renderer.GetUVFrames().size(), 8u);
    EXPECT_EQ(renderer.GetXTile(), 4);

    // A negative count becomes 1. Once both counts are 1 there is nothing to animate, and the
    // table is empty rather than holding one full-size frame.
    renderer.SetUVAnimationXTile(-3);
    EXPECT_EQ(renderer.GetXTile(), 1);
    renderer.SetUVAnimationYTile(1);
    EXPECT_TRUE(renderer.GetUVFrames().empty());
}

// A version-1 renderer stored only a column count.
struct OldRenderer
{
    int32_t m_AnimatedTextureCount = 4;
    DECLARE_SERIALIZE_NO_PPTR(OldRenderer)
};
template<class TransferFunction>
void OldRenderer::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_AnimatedTextureCount);
}

// A version-1 emitter stored the velocity share per 1/40 s.
struct OldEmitter
{
    float emitterVelocityScale = 2.0f;
    DECLARE_SERIALIZE_NO_PPTR(OldEmitter)
};
template<class TransferFunction>
void OldEmitter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(emitterVelocityScale);
}

TEST_F(LegacyParticleTest, OldStoredLayoutsAreUpgradedOnLoad)
{
    ParticleRenderer& renderer = *Make("ParticleRenderer").QueryComponent<ParticleRenderer>();
    // The old layout has no row count, so the 3 set here must survive the load while the column
    // count is taken from the old field.
    renderer.SetUVAnimationYTile(3);
    OldRenderer oldRenderer;
    ASSERT_TRUE(SafeReadInto(oldRenderer, renderer, "ParticleRenderer"));
    EXPECT_EQ(renderer.GetXTile(), 4);
    EXPECT_EQ(renderer.GetYTile(), 3);

    EllipsoidParticleEmitter& emitter = MakeEmitter();
    OldEmitter oldEmitter;
    ASSERT_TRUE(SafeReadInto(oldEmitter, emitter, "EllipsoidParticleEmitter"));
    // The upgrade turns a share per 1/40 s into one per second: 2.0 / 40 = 0.05.
    EXPECT_NEAR(emitter.GetEmitterVelocityScale(), 0.05f, 1e-7f);
}

// Fixture whose defaults put an unturned camera at the origin looking down negative z, so
// particles with negative z lie in front of it. Each test changes just the fields it is about and
// calls Build, which returns four vertices per particle in drawing order.
class LegacyQuads : public ::testing::Test
{
protected:
    LegacyQuads()
    {
        // The quads read the device's colour byte order from the caps, which no other test here
        // need have made.
        CreateGraphicsCapsInstance();
        data.objectMatrix.SetIdentity();
        data.worldToCamera.SetIdentity();
        data.cameraVelocity = Vector3f(0, 0, 0);
        data.cameraRotation = Quaternionf(0, 0, 0, 1);
        data.sizeSlope = 0.0f;
        data.sizeOffset = 100.0f;
        data.cameraVelocityScale = 0.0f;
        data.velocityScale = 0.0f;
        data.lengthScale = 2.0f;
        data.renderMode = 0;
        data.totalFrames = 0;
        data.worldSpace = true;
        data.frameCount = 0;
        data.frames = nullptr;
    }
    static LegacyParticle At(const Vector3f& p, float rotation = 0.0f)
    {
        LegacyParticle particle{};
        particle.position = p;
        particle.size = 1.0f;
        particle.rotation = rotation;
        // Equal energy and start energy describe a particle at the very start of its life.
        particle.energy = particle.startEnergy = 1.0f;
        particle.color = ColorRGBA32(10, 20, 30, 40);
        return particle;
    }
    std::vector<LegacyParticleVertex> Build(const std::vector<LegacyParticle>& particles, bool bgra = false)
    {
        std::vector<LegacyParticleVertex> out(particles.size() * 4);
        // The render data borrows the caller's array. The pointer is good for this call alone,
        // since callers often pass a temporary; the next Build replaces it.
        data.particles = particles.data();
        data.particleCount = int32_t(particles.size());
        BuildLegacyParticleQuads(out.data(), data, bgra);
        return out;
    }
    LegacyParticleRenderData data{};
};

TEST_F(LegacyQuads, BillboardsTurnWithTheParticleAndAxisModesLieInTheEmitterAxes)
{
    data.renderMode = 0;
    const Vector3f p(1, 2, -5);
    // Corner 0 starts at the upper left, (-0.5, 0.5). A rotation of pi/2 carries it clockwise to
    // the upper right, (0.5, 0.5).
    ExpectNear(Build({At(p, 1.5707964f)})[0].position, p + Vector3f(0.5f, 0.5f, 0), "mode 0, quarter turn");
    ExpectNear(Build({At(p)})[0].position, p + Vector3f(-0.5f, 0.5f, 0), "mode 0");

    data.renderMode = 4;
    // A turned camera changes nothing in world XZ.
    data.worldToCamera.SetIdentity();
    // These four entries turn the camera a quarter turn about z. A billboard would turn with it,
    // whereas mode 4 must still spread its corners along world x and z.
    data.worldToCamera.Get(0, 0) = 0.0f;
    data.worldToCamera.Get(0, 1) = 1.0f;
    data.worldToCamera.Get(1, 0) = -1.0f;
    data.worldToCamera.Get(1, 1) = 0.0f;
    ExpectNear(Build({At(p)})[0].position, p + Vector3f(-0.5f, 0, 0.5f), "mode 4");

    // Unknown modes draw billboards rather than leave vertices unwritten.
    data.worldToCamera.SetIdentity();
    data.renderMode = 9;
    ExpectNear(Build({At(p)})[0].position, p + Vector3f(-0.5f, 0.5f, 0), "mode 9");
}

TEST_F(LegacyQuads, TailStretchPutsTheTailBehindByLengthScaleTimesSize)
{
    data.renderMode = 3;
    LegacyParticle particle = At(Vector3f(0, 0, -5));
    // The speed of 5 must not affect the length, because the velocity scale is 0. Length scale 2
    // times size 1 puts the tail 2 units behind, at y = -2. Vertices 1 and 2 form the tail edge, 0
    // and 3 the head edge.
    particle.velocity = Vector3f(0, 5, 0);
    const std::vector<LegacyParticleVertex> v = Build({particle});
    ExpectNear((v[1].position + v[2].position) * 0.5f, Vector3f(0, -2, -5), "tail");
    ExpectNear((v[0].position + v[3].position) * 0.5f, Vector3f(0, 0, -5), "head");

    // At rest relative to the camera there is no width direction: the fallback keeps it finite.
    particle.velocity = Vector3f(0, 0, 0);
    for (const LegacyParticleVertex& vertex : Build({particle}))
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
}

TEST_F(LegacyQuads, DepthSortGivesTheSameQuadsOnTheStackAndTheHeapAndPutsNaNLast)
{
    for (int n : {249, 250})
    {
        std::vector<LegacyParticle> particles;
        // 37 shares no factor with 249 or 250, so each depth from -1 to -n occurs exactly once.
        // With 250 particles, i = 7 gives 259 % 250 = 9 and z = -10. Without ties there is a
        // single correct order, which matters because std::sort does not keep equal elements in
        // place.
        for (int i = 0; i < n; ++i)
            particles.push_back(At(Vector3f(float(i), 0, -float((i * 37) % n) - 1.0f)));
        std::vector<LegacyParticle> byDepth = particles;
        // Ascending z means farthest first for this camera, the order that blending needs.
        std::sort(byDepth.begin(), byDepth.end(), [](const LegacyParticle& a, const LegacyParticle& b) { return a.position.z < b.position.z; });
        // Mode 2 sorts by itself. Its result is held against mode 0, which draws particles in the
        // order given, fed with the list sorted beforehand.
        data.renderMode = 2;
        const std::vector<LegacyParticleVertex> sorted = Build(particles);
        data.renderMode = 0;
        const std::vector<LegacyParticleVertex> expected = Build(byDepth);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            ExpectNear(sorted[i].position, expected[i].position, "sorted");
    }
    std::vector<LegacyParticle> particles;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything and would break a plain less-than ordering. The input
    // starts with a NaN particle (i = 0) and ends with a finite one (i = 299), so both checks
    // below fail if nothing is sorted.
    for (int i = 0; i < 300; ++i)
        particles.push_back(At(i % 3 == 0 ? Vector3f(nan, nan, nan) : Vector3f(0, 0, -float(i))));
    data.renderMode = 2;
    const std::vector<LegacyParticleVertex> v = Build(particles);
    EXPECT_TRUE(std::isfinite(v[0].position.z));
    EXPECT_FALSE(std::isfinite(v.back().position.z));
}

TEST_F(LegacyQuads, ColourBytesFollowTheDeviceOrder)
{
    const LegacyParticleVertex rgba = Build({At(Vector3f(0, 0, -5))})[0];
    EXPECT_EQ(rgba.color[0], 10);
    EXPECT_EQ(rgba.color[2], 30);
    const LegacyParticleVertex bgra = Build({At(Vector3f(0, 0, -5))}, true)[0];
    // Just red and blue trade places; green and alpha keep theirs.
    EXPECT_EQ(bgra.color[0], 30);
    EXPECT_EQ(bgra.color[1], 20);
    EXPECT_EQ(bgra.color[2], 10);
    EXPECT_EQ(bgra.color[3], 40);
    // The order used above comes from the argument to Build, not from the caps, which report RGBA
    // here.
    EXPECT_FALSE(GetGraphicsCaps().usesBGRAVertexColors);
}
} // namespace
