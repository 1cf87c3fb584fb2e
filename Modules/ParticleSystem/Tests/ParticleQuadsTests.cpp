// Particle quads: where the corners go for every render mode and alignment, the size limits,
// texture-sheet cells and flips, draw order, and both vertex layouts. Corner values built from
// reciprocal-square-root and polynomial estimates compare within 1e-4; colours, texture
// coordinates and stream bytes compare exactly.
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr float kQuadTolerance = 1e-4f;
// The five-particle test spells this byte out as a four-byte string literal, so the two have to
// change together.
constexpr uint8_t kQuadCanary = 0xA5;
// The seed whose u-flip value is exactly 1.0 (all 23 random bits set).
constexpr uint32_t kSeedWithUFlipValueOne = 6251849u;

// One generator call: the renderer's own preparation, then the selected instance into a region
// sized for the layout, followed by canary bytes that must stay untouched.
struct QuadRun
{
    ParticleSystemParticles particles;
    ParticleRendererSettings settings;
    ParticleGeometryCamera camera;
    // Scale, simulation space, local-to-world matrix and texture sheet of the system. Tests fill
    // it before Prepare, which derives the job parameters from it.
    ParticleGeometrySystem system;
    // Prepare sizes this to whole groups of four and hands its address to the job arrays, so five
    // particles need eight entries.
    std::vector<ColorRGBA32> colors;
    // One sheet time per particle, padded to a whole group of four. While it is empty, Prepare
    // passes a null frame pointer.
    std::vector<float> frames;
    // Left empty, the quads follow the buffer order. Tests that fill it pad it to a multiple of
    // four with entries that repeat a particle, because quads are generated in groups of four.
    std::vector<ParticleSortEntry> sortOrder;
    ParticleGeometryJobParams params;
    // Holds raw pointers into colors, frames and sortOrder. Resizing one of these vectors after
    // Prepare would leave the generator reading freed memory, so they must be final by then.
    ParticleGeometryJobArrays arrays;
    // The region given to the generator followed by 64 canary bytes. After Generate it holds the
    // output of the second run, the processor's own build, and the accessors below read from it.
    std::vector<uint8_t> out;
    // Bytes of the region the generator was told about, without the trailing canary. It is the
    // point from which CanaryIntact starts looking.
    size_t capacity = 0;

    // Builds a buffer of default particles seen by a camera 10 units up the z axis. A test then
    // changes settings, calls Prepare and Generate (or Run for both), and reads vertices back.
    explicit QuadRun(size_t count = 1, const std::function<void(ParticleSystemParticles&)>& enable = nullptr)
    {
        // Optional channels have to be enabled before the reset, which skips channels the buffer
        // does not have. A channel enabled later holds no defined values until a test resets again
        // or sets them itself.
        if (enable)
            enable(particles);
        ResetParticles(particles, count);
        CameraAt(Vector3f(0.0f, 0.0f, 10.0f));
    }
    // The view matrix of an unrotated camera is the translation by its negated position: a camera
    // at (0, 0, 10) gives (0, 0, -10).
    void CameraAt(const Vector3f& position) { camera.worldToView.SetTranslate(-position); }
    // The camera at `position` with its right, up and backward axes.
    void CameraBasis(const Vector3f& position, const Vector3f& right, const Vector3f& up, const Vector3f& back)
    {
        // The basis describes the camera in the world, while the generator wants world to view,
        // hence the inversion. A degenerate basis has no inverse and fails the expectation.
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetPositionAndBasis(position, right, up, back);
        EXPECT_TRUE(cameraToWorld.InvertAffine(camera.worldToView));
    }
    // The channel must exist and i must lie inside the buffer. Call it after the last
    // ResetParticles, which would overwrite the value.
    void Set(size_t i, ParticleChannel channel, float value) { particles.Channel(channel)[i] = value; }
    // A sheet of tilesX x tilesY frames for the coordinate sets in `mask`, particle i at sheet time
    // i x step.
    void ShowSheetFrames(int tilesX, int tilesY, uint8_t mask, float step)
    {
        system.textureSheet.enabled = true;
        system.textureSheet.tilesX = tilesX;
        system.textureSheet.tilesY = tilesY;
        system.textureSheet.uvChannelMask = mask;
        // Resizing zero-fills the padding entries, so seven particles give eight entries, the last
        // one 0. With a step of 0.13, particle 3 gets sheet time 0.39.
        frames.resize(RoundUpParticleCount(particles.GetCount(), 4));
        for (size_t i = 0; i < particles.GetCount(); ++i)
            frames[i] = float(i) * step;
    }

    // Turns the settings into job parameters the way the renderer does. It must follow the changes
    // to settings, camera, system and particles; a test that overrides a derived parameter does so
    // between this call and Generate, since a second Prepare would derive it again.
    void Prepare()
    {
        const size_t padded = RoundUpParticleCount(particles.GetCount(), 4);
        colors.resize(padded);
        arrays.colors = colors.data();
        arrays.frames = frames.empty() ? nullptr : frames.data();
        PrepareGeometryJob(camera, system, settings, params);
        PrepareParticleGeometryParameters(system.textureSheet, arrays, particles, params);
        // The order is attached after the parameters are prepared, as a pointer and a count. The
        // count includes the padding entries, so three particles sorted for one group pass four.
        if (!sortOrder.empty())
        {
            arrays.sortOrder = sortOrder.data();
            arrays.sortCount = sortOrder.size();
        }
    }
    // Runs the generator; `bytes` overrides the region's size (the layout's by default). The SSE
    // build runs first and the processor's own build after it: both must write the same bytes for
    // the drawn quads. (A custom layout's padding quads carry block rows no particle fills.)
    void Generate(size_t bytes = SIZE_MAX)
    {
        // The selection reads params, so Prepare must have run. The pointer is picked once and
        // called twice, which means the SSE switch has to take effect inside the call, not in the
        // selection.
        const ParticleQuadGenerator generate = SelectParticleQuadGenerator(params, system.textureSheet, particles);
        ASSERT_NE(generate, nullptr);
        const size_t quads = RoundUpParticleCount(particles.GetCount(), 4);
        const size_t vertexBytes = GetParticleQuadVertexBytes(params);
        // The region covers whole groups, padding quads included: five particles in the default
        // layout need 8 quads x 4 vertices x 36 bytes = 1152 bytes.
        capacity = bytes != SIZE_MAX ? bytes : quads * 4 * vertexBytes;
        std::vector<uint8_t> sse(capacity + 64, kQuadCanary);
        SetParticleQuadsSseForTests(true);
        generate(ParticleQuadOutput{sse.data(), capacity}, params, system.textureSheet, particles, arrays);
        // The switch outlives this call, so it goes back to the processor's own build before the
        // second run and before later tests depend on it.
        SetParticleQuadsSseForTests(false);
        // Refilling the buffer with the canary means bytes the second run skips show up as canary
        // instead of as leftovers.
        out.assign(capacity + 64, kQuadCanary);
        generate(ParticleQuadOutput{out.data(), capacity}, params, system.textureSheet, particles, arrays);
        // Padding quads are left out of the comparison, and a region shorter than the drawn quads
        // limits it further, so that the comparison never reads into the canary.
        const size_t drawnBytes = std::min(capacity, particles.GetCount() * 4 * vertexBytes);
        EXPECT_EQ(std::memcmp(out.data(), sse.data(), drawnBytes), 0) << "the SSE and AVX builds wrote different bytes";
    }
    void Run()
    {
        Prepare();
        Generate();
    }

    // The four vertices of a quad lie next to each other. With the default 36-byte stride, corner
    // 1 of quad 2 starts at (2 x 4 + 1) x 36 = byte 324. A custom layout has to pass its own
    // stride, or the address falls inside another vertex.
    const uint8_t* Vertex(size_t quad, int corner, uint32_t stride = kParticleQuadDefaultVertexBytes) const
    {
        return out.data() + (quad * 4 + size_t(corner)) * stride;
    }
    // The word counts four-byte units from the start of the vertex, so word 7 is byte 28, the u
    // coordinate of the default layout. Copying the bytes avoids reading the byte buffer through a
    // float pointer.
    float Float(size_t quad, int corner, int word, uint32_t stride = kParticleQuadDefaultVertexBytes) const
    {
        float f;
        std::memcpy(&f, Vertex(quad, corner, stride) + 4 * word, 4);
        return f;
    }
    // This and the other named accessors assume the default layout: position in words 0 to 2,
    // normal in 3 to 5, colour in word 6 and coordinates in 7 and 8. Custom layouts are read
    // through Float with a word and a stride.
    Vector3f Position(size_t quad, int corner) const { return Vector3f(Float(quad, corner, 0), Float(quad, corner, 1), Float(quad, corner, 2)); }
    Vector3f Normal(size_t quad, int corner) const { return Vector3f(Float(quad, corner, 3), Float(quad, corner, 4), Float(quad, corner, 5)); }
    uint32_t Color(size_t quad, int corner) const
    {
        uint32_t c;
        std::memcpy(&c, Vertex(quad, corner) + 24, 4);
        return c;
    }
    Vector2f UV(size_t quad, int corner) const { return Vector2f(Float(quad, corner, 7), Float(quad, corner, 8)); }
    // Looks at the 64 bytes behind the region, so it catches an overrun at the end. Writes ahead
    // of the region are covered by the test that places the region inside a larger buffer.
    bool CanaryIntact() const
    {
        for (size_t i = capacity; i < out.size(); ++i)
            if (out[i] != kQuadCanary)
                return false;
        return true;
    }
};

// A tolerance of 0 demands equal components, and a NaN fails at any tolerance because its
// difference compares false.
void ExpectCornerNear(const Vector3f& actual, const Vector3f& expected, float tolerance = kQuadTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Every drawn vertex holds, `head` bytes in, its particle's block row as the stream writer makes it.
void ExpectEveryVertexCarriesItsRow(const QuadRun& run, uint32_t head, uint32_t rowBytes, uint32_t stride, bool rotation3D = false)
{
    // Quad q is compared with row q, so this holds for unsorted systems only. The stream list must
    // not contain streams the quads fill in themselves, such as texture coordinates or the centre,
    // since the rows built here lack those values.
    const size_t count = run.particles.GetCount();
    std::vector<uint8_t> rows(size_t(rowBytes) * RoundUpParticleCount(count, 4));
    StreamSlotTable table;
    // The rotation flag must match what the generator uses for the render mode, otherwise rotation
    // and size streams could be built differently here. The rows are compared as raw bytes, so
    // even NaN values have to agree bit for bit.
    FillParticleVertexStreams(run.settings.vertexStreams, rows.data(), rowBytes, rotation3D, nullptr, run.particles, nullptr, table);
    for (size_t q = 0; q < count; ++q)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::memcmp(run.Vertex(q, k, stride) + head, rows.data() + q * rowBytes, rowBytes), 0) << q << " corner " << k;
}

// Copies the colour's bytes in memory order, as the vertex buffer stores them, so the comparison
// does not depend on the processor's byte order.
uint32_t ColorWord(const ColorRGBA32& c)
{
    uint32_t w;
    std::memcpy(&w, &c, 4);
    return w;
}
} // namespace

// Fixes the corner numbering the other tests rely on: corner 0 is top left and the numbers run
// clockwise as the camera sees it, with v = 1 along the top edge.
TEST(ParticleQuads, ViewFacingQuadCornersCoordinatesAndNormals)
{
    QuadRun run;
    run.settings.normalDirection = 0.0f;  // fully spread normals: the bend alone
    run.Run();
    const Vector3f corners[4] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
    const Vector2f uvs[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    // The product is 0.5, so corner 0 at (-0.5, 0.5), doubled to (-1, 1), expects the normal
    // (-0.5, 0.5, 0). With the normal direction at 0 there is no part towards the camera, and the
    // vector's length is about 0.707 rather than 1.
    const float bend = 0.70710677f * 0.70710677f;
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        ExpectCornerNear(run.Position(0, k), corners[k]);
        EXPECT_EQ(run.UV(0, k).x, uvs[k].x);
        EXPECT_EQ(run.UV(0, k).y, uvs[k].y);
        EXPECT_EQ(run.Color(0, k), 0xFFFFFFFFu);
        ExpectCornerNear(run.Normal(0, k), Vector3f(corners[k].x * 2.0f * bend, corners[k].y * 2.0f * bend, 0.0f));
    }
    EXPECT_TRUE(run.CanaryIntact());
}

TEST(ParticleQuads, CornersByRenderModeAndAlignment)
{
    struct Case
    {
        const char* label;
        // Runs after the default reset and before Prepare, so it may change settings, system,
        // camera and particle values alike.
        std::function<void(QuadRun&)> setUp;
        int corner;
        Vector3f expected;  // relative to the particle
        // The stretched tail rests on the unrefined reciprocal-square-root estimate of the speed.
        float tolerance = kQuadTolerance;
    };
    const float pi = 3.14159265f;
    // The inner lambda captures by value because it outlives this call: x, y and z are parameters
    // that are gone once the setup function is returned.
    const auto velocity = [](float x, float y, float z) {
        return [=](QuadRun& r) {
            r.settings.renderAlignment = kParticleRenderAlignmentVelocity;
            r.Set(0, kParticleVelocityX, x), r.Set(0, kParticleVelocityY, y), r.Set(0, kParticleVelocityZ, z);
        };
    };
    // The quad's length is size 1 x length scale 2 + speed 3 x velocity scale 0.5 = 3.5. The head
    // stays at the particle and the tail lies against the motion, at x = -3.5.
    const auto stretch = [](QuadRun& r) {
        r.settings.renderMode = kParticleRenderModeStretch;
        r.settings.lengthScale = 2.0f;
        r.settings.velocityScale = 0.5f;
        r.Set(0, kParticleVelocityX, 3.0f);
    };
    // A camera 10 units above the origin looking straight down: its backward axis is +y and its up
    // axis is -z. The expected corners are the half size 0.5 times 0.7071 = 0.35355 along x and z.
    const auto horizontal = [](QuadRun& r) {
        r.settings.renderMode = kParticleRenderModeHorizontalBillboard;
        r.CameraBasis(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    };
    // Positive rotation turns clockwise on screen. For 0.5 radians (cosine 0.8776, sine 0.4794),
    // corner 0 at (-0.5, 0.5) goes to x = -0.4388 + 0.2397 = -0.1991 and y = 0.2397 + 0.4388 =
    // 0.6785.
    const Case cases[] = {
        {"view, rotation 0.5, corner 0", [](QuadRun& r) { r.Set(0, kParticleRotationZ, 0.5f); }, 0, {-0.1991f, 0.6785f, 0.0f}},
        {"view, rotation 0.5, corner 1", [](QuadRun& r) { r.Set(0, kParticleRotationZ, 0.5f); }, 1, {0.6785f, 0.1991f, 0.0f}},
        // +90 degrees turns the quad's x axis (corner 0 to corner 1) onto -up.
        {"view, rotation +90 degrees", [=](QuadRun& r) { r.Set(0, kParticleRotationZ, pi / 2.0f); }, 1, {0.5f, -0.5f, 0.0f}},
        {"a pivot turns with the rotation",
         [=](QuadRun& r) {
             // A quarter turn takes corner 0 from (-0.5, 0.5) to (0.5, 0.5) and the pivot offset
             // from (1, 0) to (0, -1). Their sum is (0.5, -0.5); an unrotated pivot would give
             // (1.5, 0.5).
             r.settings.pivot = Vector3f(1.0f, 0.0f, 0.0f);
             r.Set(0, kParticleRotationZ, pi / 2.0f);
         },
         0, {0.5f, -0.5f, 0.0f}},
        {"view, system scale (1, 2, 3): y by z", [](QuadRun& r) { r.system.scale = Vector3f(1.0f, 2.0f, 3.0f); }, 0, {-0.5f, 1.5f, 0.0f}},
        {"world, system scale (1, 2, 3) with a pivot along z: z by y",
         [](QuadRun& r) {
             // The scale's y and z trade places for the quad: the half height becomes 0.5 x 3 =
             // 1.5, and the pivot of 1 along z becomes 1 x 2 = 2.
             r.settings.renderAlignment = kParticleRenderAlignmentWorld;
             r.settings.pivot = Vector3f(0.0f, 0.0f, 1.0f);
             r.system.scale = Vector3f(1.0f, 2.0f, 3.0f);
         },
         0, {-0.5f, 1.5f, 2.0f}},
        {"facing, particle at (3, 0, 0)",
         [](QuadRun& r) {
             // From (3, 0, 0) the camera lies along (-0.2873, 0, 0.9578), which makes the
             // horizontal axis (0.9578, 0, 0.2873). Corner 0 sits half a unit along its positive
             // side, at (0.4789, 0.5, 0.1437), so the left-right order is the reverse of view
             // alignment.
             r.settings.renderAlignment = kParticleRenderAlignmentFacing;
             r.Set(0, kParticlePositionX, 3.0f);
         },
         0, {0.4789f, 0.5f, 0.1437f}},
        {"facing, particle at the camera", [](QuadRun& r) { r.settings.renderAlignment = kParticleRenderAlignmentFacing, r.CameraAt(Vector3f()); }, 0,
         {-0.5f, 0.5f, 0.0f}},
        {"velocity along x", velocity(1.0f, 0.0f, 0.0f), 0, {0.0f, -0.5f, 0.5f}},
        {"velocity along z", velocity(0.0f, 0.0f, 1.0f), 0, {-0.5f, 0.5f, 0.0f}},
        {"zero velocity", velocity(0.0f, 0.0f, 0.0f), 0, {-0.5f, 0.5f, 0.0f}},
        {"3D rotation (0.4, 0.7, 0.2)",
         [](QuadRun& r) {
             // The constructor's reset ran before the rotation channels existed, so the buffer is
             // reset again to give them values. The angles come last because the reset would zero
             // them. The expected corner keeps the length of the unrotated one, the square root of
             // 0.5.
             r.particles.EnableRotation3D();
             ResetParticles(r.particles, 1);
             r.Set(0, kParticleRotationX, 0.4f), r.Set(0, kParticleRotationY, 0.7f), r.Set(0, kParticleRotationZ, 0.2f);
         },
         0, {-0.15097f, 0.54284f, -0.42723f}},
        {"stretched, head corner 0", stretch, 0, {0.0f, -0.5f, 0.0f}},
        {"stretched, tail corner 1", stretch, 1, {-3.5f, -0.5f, 0.0f}, 1e-3f},
        {"stretched, head corner 3", stretch, 3, {0.0f, 0.5f, 0.0f}},
        {"stretched with a pivot moves by (0.5, -0.5, 0)",
         [=](QuadRun& r) {
             // The tail corner (-3.5, -0.5, 0) moves to (-3, -1, 0). The pivot's z of 0.7 leaves
             // no trace in the result.
             stretch(r);
             r.settings.pivot = Vector3f(0.5f, 0.25f, 0.7f);
         },
         1, {-3.0f, -1.0f, 0.0f}, 1e-3f},
        {"horizontal from above, corner 0", horizontal, 0, {-0.35355f, 0.0f, 0.35355f}},
        {"horizontal from above, corner 2", horizontal, 2, {0.35355f, 0.0f, -0.35355f}},
        // The pivot's y acts along the view's z: from above, towards the camera.
        {"horizontal from above with a pivot along y",
         [=](QuadRun& r) {
             horizontal(r);
             r.settings.pivot = Vector3f(0.0f, 1.0f, 0.0f);
         },
         0, {-0.35355f, 1.0f, 0.35355f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        QuadRun run;
        c.setUp(run);
        run.Run();
        // Only x is taken from the particle, so a case may move its particle along x but has to
        // leave y and z at 0.
        const Vector3f centre(run.particles.Channel(kParticlePositionX)[0], 0.0f, 0.0f);
        ExpectCornerNear(run.Position(0, c.corner) - centre, c.expected, c.tolerance);
        EXPECT_TRUE(run.CanaryIntact());
    }
}

// The reset leaves the velocity at 0, so there is no direction to stretch along. The corners are
// compared with corner 0 rather than with the particle, as the test asks for an empty quad and not
// for its place.
TEST(ParticleQuads, StretchedWithoutRelativeVelocityCollapses)
{
    QuadRun run;
    run.settings.renderMode = kParticleRenderModeStretch;
    run.Run();
    for (int k = 1; k < 4; ++k)
        ExpectCornerNear(run.Position(0, k), run.Position(0, 0));
}

TEST(ParticleQuads, FiveParticlesWriteEightQuadsAndDeadOnesCollapse)
{
    QuadRun run(5);
    // Ages are percentages of the lifetime. At exactly 100 a particle is dead, at 99.99 it still
    // draws with full width, and a NaN age counts as dead.
    run.Set(0, kParticleAge, 100.0f);
    run.Set(1, kParticleAge, 99.99f);
    run.Set(2, kParticleAge, std::numeric_limits<float>::quiet_NaN());
    run.Run();
    // Every byte of eight quads is written, nothing after them.
    size_t untouched = 0;
    // Checked in four-byte steps, the size of each vertex element. A word that still reads as four
    // canary bytes was never written.
    for (size_t i = 0; i < run.capacity; i += 4)
        untouched += std::memcmp(run.out.data() + i, "\xA5\xA5\xA5\xA5", 4) == 0;
    EXPECT_EQ(run.capacity, 8u * 144u);
    EXPECT_EQ(untouched, 0u);
    EXPECT_TRUE(run.CanaryIntact());
    // Dead particles still occupy their quad, so the others keep their places in the buffer. The
    // tolerance of 0 requires the four corners to coincide exactly, which leaves no area to draw.
    for (int k = 1; k < 4; ++k)
    {
        ExpectCornerNear(run.Position(0, k), run.Position(0, 0), 0.0f);
        ExpectCornerNear(run.Position(2, k), run.Position(2, 0), 0.0f);
    }
    EXPECT_NEAR(run.Position(1, 1).x - run.Position(1, 0).x, 1.0f, kQuadTolerance);
}

TEST(ParticleQuads, SizeLimitsActOnTheLargerSideAndKeepTheAspect)
{
    struct Case
    {
        const char* label;
        // A negative maximum means no upper limit, whereas a negative minimum shrinks the quad to
        // nothing.
        float minOffset, maxOffset;
        float halfX, halfY;
    };
    // The particle is 1 x 2. A minimum of 3 raises the larger side from 2 to 3, a factor of 1.5,
    // so the sides become 1.5 x 3 and the halves 0.75 and 1.5. A maximum of 1 halves both sides,
    // giving 0.25 and 0.5.
    const Case cases[] = {
        {"minimum 3, no maximum", 3.0f, -1.0f, 0.75f, 1.5f},
        {"minimum 0, maximum 1", 0.0f, 1.0f, 0.25f, 0.5f},
        {"minimum 0, no maximum", 0.0f, -1.0f, 0.5f, 1.0f},
        {"negative minimum collapses", -1.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Per-axis sizes are enabled through the constructor so that the reset fills the y size
        // with 1 before the next line sets it to 2.
        QuadRun run(1, [](ParticleSystemParticles& p) { p.EnableSize3D(); });
        run.Set(0, kParticleStartSizeY, 2.0f);
        run.Prepare();
        // With the scales at 0 the offsets alone set the limits. The override has to sit between
        // Prepare, which fills these fields, and Generate, which reads them.
        run.params.minSizeScale = run.params.maxSizeScale = 0.0f;
        run.params.minSizeOffset = c.minOffset;
        run.params.maxSizeOffset = c.maxOffset;
        run.Generate();
        ExpectCornerNear(run.Position(0, 0), Vector3f(-c.halfX, c.halfY, 0.0f));
    }
}

TEST(ParticleQuads, TextureSheetCells)
{
    struct Case
    {
        const char* label;
        int tilesX, tilesY;
        // The position in the sheet as a fraction from 0 to 1, which is multiplied by the number
        // of tiles to find the cell.
        float frame;
        float uLeft, uRight, vBottom, vTop;
    };
    // At 0.3, 4 x 2 tiles give 0.3 x 8 = 2.4, so cell 2: u from 0.5 to 0.75 in the top row, v from
    // 0.5 to 1. With 4 x 4 tiles, 4.8 gives cell 4, the first one of the second row from the top.
    const Case cases[] = {
        {"4 x 2 at 0.3: cell 2 of row 0", 4, 2, 0.3f, 0.5f, 0.75f, 0.5f, 1.0f},
        {"4 x 4 at 0.3: frame 4, row 1", 4, 4, 0.3f, 0.0f, 0.25f, 0.5f, 0.75f},
        {"a frame of exactly 1 stays on the last cell", 2, 2, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f},
        {"a NaN frame takes the first cell", 2, 2, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f, 0.5f, 1.0f},
        {"no tiles keep the whole texture", 0, 2, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        QuadRun run;
        run.system.textureSheet.enabled = true;
        run.system.textureSheet.tilesX = c.tilesX;
        run.system.textureSheet.tilesY = c.tilesY;
        run.system.textureSheet.uvChannelMask = 1;
        // Four entries because the single particle is padded to a group of four.
        run.frames.assign(4, c.frame);
        run.Run();
        // Corners 0 and 2 are diagonal, so between them they fix all four edges of the cell.
        EXPECT_EQ(run.UV(0, 0).x, c.uLeft);
        EXPECT_EQ(run.UV(0, 0).y, c.vTop);
        EXPECT_EQ(run.UV(0, 2).x, c.uRight);
        EXPECT_EQ(run.UV(0, 2).y, c.vBottom);
    }
}

TEST(ParticleQuads, SpriteFramesStayInsideTheTable)
{
    // Two sprites, the second twice as wide; the table is sized exactly so that a read past it
    // is caught by the address sanitizer.
    std::vector<ParticleSpriteFrame> sprites = {{0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 1.0f}};
    struct Case
    {
        const char* label;
        float frame;
        // Replaces the derived frame count after Prepare, to imitate a count that disagrees with
        // the sprite table.
        float frameCount;  // 0: the sprite count
        int sprite;
    };
    // 0.6 x 2 = 1.2 picks sprite 1. With a count of 5, 0.9 x 5 = 4.5 would name sprite 4, so the
    // index has to be held to the table's last entry, 1.
    const Case cases[] = {
        {"frame 0.6 of 2", 0.6f, 0.0f, 1},
        {"frame exactly 1", 1.0f, 0.0f, 1},
        {"NaN frame", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {"negative frame", -0.5f, 0.0f, 0},
        {"frame count above the table", 0.9f, 5.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        QuadRun run;
        ParticleTextureSheetInfo& sheet = run.system.textureSheet;
        sheet.enabled = true;
        sheet.spriteMode = true;
        sheet.spriteCount = 2;
        sheet.sprites = sprites.data();
        sheet.uvChannelMask = 3;
        run.frames.assign(4, c.frame);
        run.settings.useCustomVertexStreams = true;
        // The list names only the two coordinate sets, and the effective list adds the position.
        // That makes 12 + 2 x 8 = 28 bytes a vertex, with the first set in words 3 and 4 and the
        // second in 5 and 6.
        MakeEffectiveVertexStreams(StreamListOf({kVertexStreamUV, kVertexStreamUV2}), run.settings.vertexStreams);
        run.settings.extraStreamBytes = 16;
        run.Prepare();
        if (c.frameCount > 0.0f)
            run.params.textureSheetFrameCount = c.frameCount;
        run.Generate();
        const ParticleSpriteFrame& expected = sprites[size_t(c.sprite)];
        // The second coordinate set shows the following sprite and wraps around, so after sprite 1
        // comes sprite 0.
        const ParticleSpriteFrame& next = sprites[size_t(c.sprite + 1) % 2];
        // Corner 0: position, then (u, v) of the sprite's top left, then the next sprite's.
        EXPECT_EQ(run.Float(0, 0, 3, 28), expected.uMin);
        EXPECT_EQ(run.Float(0, 0, 4, 28), expected.vMax);
        EXPECT_EQ(run.Float(0, 0, 5, 28), next.uMin);
        EXPECT_EQ(run.Float(0, 0, 6, 28), next.vMax);
        // The sprite's width ratio widens the quad.
        EXPECT_NEAR(run.Float(0, 1, 0, 28) - run.Float(0, 0, 0, 28), expected.widthRatio, kQuadTolerance);
        EXPECT_TRUE(run.CanaryIntact());
    }
}

TEST(ParticleQuads, RandomFlipsReachTheDefaultLayoutOnly)
{
    for (bool custom : {false, true})
    {
        SCOPED_TRACE(custom ? "custom layout" : "default layout");
        QuadRun run(2);
        // Particle 0 keeps seed 0, whose flip value is below 1, while particle 1 gets the value
        // 1.0 exactly. With a flip chance of 1.0 only a value strictly below the chance flips, so
        // the two particles fall on either side of that comparison.
        run.particles.RandomSeeds()[1] = kSeedWithUFlipValueOne;
        // Checks the assumption about the seeds first, so that a change to the random function
        // fails here and not as a puzzling coordinate below.
        ASSERT_EQ(ParticleRandom01(kSeedWithUFlipValueOne, 0x294FB5C7u), 1.0f);
        ASSERT_LT(ParticleRandom01(0u, 0x294FB5C7u), 1.0f);
        ParticleTextureSheetInfo& sheet = run.system.textureSheet;
        sheet.enabled = true;
        sheet.uvChannelMask = 1;
        sheet.flipU = 1.0f;
        sheet.flipV = 0.0f;
        const uint32_t stride = custom ? 20u : kParticleQuadDefaultVertexBytes;
        const int uWord = custom ? 3 : 7;
        if (custom)
        {
            run.settings.useCustomVertexStreams = true;
            MakeEffectiveVertexStreams(StreamListOf({kVertexStreamUV}), run.settings.vertexStreams);
            run.settings.extraStreamBytes = 8;
        }
        run.Run();
        // A flip swaps left and right: corner 0 has u = 0 normally and 1 when flipped. The custom
        // layout keeps 0 for the same particle and the same sheet settings.
        EXPECT_EQ(run.Float(0, 0, uWord, stride), custom ? 0.0f : 1.0f);
        EXPECT_EQ(run.Float(0, 0, uWord + 1, stride), 1.0f);
        EXPECT_EQ(run.Float(1, 0, uWord, stride), 0.0f);
    }
}

TEST(ParticleQuads, SortedSystemsDrawInTheirOrderWithEachParticlesColour)
{
    QuadRun run(3);
    const ColorRGBA32 colors[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (size_t i = 0; i < 3; ++i)
    {
        run.Set(i, kParticlePositionX, float(10 * i));
        run.particles.Colors()[i] = colors[i];
    }
    // Three particles fill one group of four, so the order is padded with a second entry for
    // particle 1. The padding quad is checked too and must repeat that particle.
    run.sortOrder = {{2, 0.0f}, {0, 0.0f}, {1, 0.0f}, {1, 0.0f}};
    run.Run();
    const uint32_t order[4] = {2, 0, 1, 1};
    for (size_t q = 0; q < 4; ++q)
    {
        // Corner 1 lies half a unit right of the centre: quad 0 shows particle 2 at x = 20, so its
        // corner is at 20.5.
        EXPECT_NEAR(run.Position(q, 1).x, 10.0f * float(order[q]) + 0.5f, kQuadTolerance) << q;
        EXPECT_EQ(run.Color(q, 2), ColorWord(colors[order[q]])) << q;
    }
}

// An order that names a particle the system does not hold is not used: the quads are drawn in
// the particles' own order, with one error, and nothing is read at the stray index.
TEST(ParticleQuads, AnOrderNamingAParticleBeyondTheSystemIsNotUsed)
{
    QuadRun run(3);
    for (size_t i = 0; i < 3; ++i)
        run.Set(i, kParticlePositionX, float(10 * i));
    run.settings.useCustomVertexStreams = true;
    MakeEffectiveVertexStreams(StreamListOf({kVertexStreamPosition, kVertexStreamRotation}), run.settings.vertexStreams);
    // The layout supplies the bytes the block adds to each vertex. They go into the settings
    // before Run, because the vertex size used by the generator is derived from there.
    ParticleVertexLayout layout;
    BuildParticleVertexLayout(run.settings.vertexStreams, nullptr, layout);
    run.settings.extraStreamBytes = layout.extraStreamBytes;
    // The valid entries would put particle 2 first, so falling back to the buffer order is visible
    // in the positions: quads 0 to 2 start at x = 0, 10 and 20.
    run.sortOrder = {{2, 0.0f}, {1000000, 0.0f}, {0, 0.0f}, {0, 0.0f}};
    LogCapture log;
    run.Run();
    // At least one rather than exactly one, since Run calls the generator once for each build and
    // either call may log.
    EXPECT_GE(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("names particle 1000000 of 3")) << log.All();
    for (size_t q = 0; q < 3; ++q)
        EXPECT_NEAR(run.Float(q, 1, 0, layout.stride), 10.0f * float(q) + 0.5f, kQuadTolerance) << q;
    EXPECT_TRUE(run.CanaryIntact());
}

// The block rows past the last particle hold zeros, so the padding quads of the last group carry
// no bytes that nothing wrote.
TEST(ParticleQuads, PaddingQuadsOfACustomLayoutCarryZerosInTheirBlock)
{
    QuadRun run(1);
    // A value other than 0, so that a padding row copied from the real particle would be told
    // apart from a zeroed one.
    run.Set(0, kParticleRotationZ, 0.75f);
    run.settings.useCustomVertexStreams = true;
    // The sheet frame keeps the rows in the block (the whole-group writer does not take it).
    MakeEffectiveVertexStreams(StreamListOf({kVertexStreamPosition, kVertexStreamRotation, kVertexStreamSheetFrame}), run.settings.vertexStreams);
    ParticleVertexLayout layout;
    BuildParticleVertexLayout(run.settings.vertexStreams, nullptr, layout);
    run.settings.extraStreamBytes = layout.extraStreamBytes;
    run.Run();
    ASSERT_EQ(layout.stride, 12u + 8u);
    EXPECT_EQ(run.Float(0, 0, 3, layout.stride), 0.75f);
    // Quads 1 to 3 are the padding of the single particle's group. The buffer was filled with the
    // canary beforehand, so the zeros must have been written.
    for (size_t q = 1; q < 4; ++q)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(run.Float(q, k, 3, layout.stride), 0.0f) << q << " " << k;
            EXPECT_EQ(run.Float(q, k, 4, layout.stride), 0.0f) << q << " " << k;
        }
}

TEST(ParticleQuads, CustomLayoutVertexBytes)
{
    // A system scaled by 2 in simulation space: centre and velocity are world values.
    QuadRun run;
    run.system.simulatesInWorld = false;
    // The matrix doubles the centre from x = 1 to 2 and the velocity from 1.5 to 3, which also
    // makes the speed 3.
    run.system.localToWorld.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    run.Set(0, kParticlePositionX, 1.0f);
    run.Set(0, kParticleVelocityX, 1.5f);
    run.settings.useCustomVertexStreams = true;
    const ParticleVertexStreamList list = StreamListOf({kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV, kVertexStreamCenter,
                                                        kVertexStreamCornerIndex, kVertexStreamVelocity, kVertexStreamSpeed, kVertexStreamTangent});
    MakeEffectiveVertexStreams(list, run.settings.vertexStreams);
    ParticleVertexLayout layout;
    BuildParticleVertexLayout(run.settings.vertexStreams, nullptr, layout);
    run.settings.extraStreamBytes = layout.extraStreamBytes;
    run.Run();
    ASSERT_EQ(GetParticleQuadVertexBytes(run.params), layout.stride);
    // Position 12, normal 12, colour 4, then the block of coordinates 8 + centre 12 + corner index
    // 4 + velocity 12 + speed 4 = 40, then the tangent 16: 84 bytes in all.
    ASSERT_EQ(layout.stride, 12u + 12u + 4u + 40u + 16u);
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const float uv[2] = {k == 1 || k == 2 ? 1.0f : 0.0f, k < 2 ? 1.0f : 0.0f};
        // position 0-2, normal 3-5, colour 6, block 7-16 (uv, centre, corner, velocity, speed), tangent 17-20
        EXPECT_EQ(run.Float(0, k, 7, layout.stride), uv[0]);
        EXPECT_EQ(run.Float(0, k, 8, layout.stride), uv[1]);
        EXPECT_EQ(run.Float(0, k, 9, layout.stride), 2.0f);
        EXPECT_EQ(run.Float(0, k, 12, layout.stride), float(k));
        EXPECT_EQ(run.Float(0, k, 13, layout.stride), 3.0f);
        EXPECT_EQ(run.Float(0, k, 16, layout.stride), 3.0f);
        EXPECT_NEAR(run.Float(0, k, 17, layout.stride), 1.0f, kQuadTolerance);
        EXPECT_EQ(run.Float(0, k, 20, layout.stride), -1.0f);
    }
    // The transformed centre 2 plus half of size 1. The matrix moves the centre but does not
    // enlarge the quad; with a doubled size this corner would be at 3.
    EXPECT_NEAR(run.Float(0, 1, 0, layout.stride), 2.5f, kQuadTolerance);
    EXPECT_TRUE(run.CanaryIntact());
}

TEST(ParticleQuads, EveryMixOfNormalColourAndTangentPlacesTheBlockAndTheTangent)
{
    // Each mix of the streams outside the block has a writer of its own: the block's values and
    // the tangent's w must land at the layout's offsets in every one.
    for (int mix = 0; mix < 8; ++mix)
    {
        // Three bits run through the eight combinations of the streams stored outside the block.
        const bool normal = (mix & 4) != 0, color = (mix & 2) != 0, tangent = (mix & 1) != 0;
        SCOPED_TRACE(mix);
        QuadRun run;
        run.Set(0, kParticlePositionX, 1.0f);
        // Four different components, so that a swapped byte order would show in the colour word.
        run.particles.Colors()[0] = ColorRGBA32(5, 6, 7, 8);
        run.settings.useCustomVertexStreams = true;
        std::vector<uint8_t> codes = {kVertexStreamPosition};
        if (normal)
            codes.push_back(kVertexStreamNormal);
        if (color)
            codes.push_back(kVertexStreamColor);
        codes.push_back(kVertexStreamUV);
        codes.push_back(kVertexStreamCenter);
        if (tangent)
            codes.push_back(kVertexStreamTangent);
        ParticleVertexStreamList list;
        SetVertexStreamList(list, codes.data(), int(codes.size()));
        MakeEffectiveVertexStreams(list, run.settings.vertexStreams);
        ParticleVertexLayout layout;
        BuildParticleVertexLayout(run.settings.vertexStreams, nullptr, layout);
        run.settings.extraStreamBytes = layout.extraStreamBytes;
        run.Run();
        // The 20 bytes are the block: 8 for the coordinates and 12 for the centre. With all three
        // optional streams (mix 7) the vertex is 12 + 12 + 4 + 20 + 16 = 64 bytes.
        const uint32_t stride = 12u + (normal ? 12u : 0u) + (color ? 4u : 0u) + 20u + (tangent ? 16u : 0u);
        ASSERT_EQ(GetParticleQuadVertexBytes(run.params), stride);
        // The block's first word: 3 floats of position, 3 more with a normal and 1 with a colour.
        // The colour, when present, is therefore the word just before the block.
        const int block = 3 + (normal ? 3 : 0) + (color ? 1 : 0);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(run.Float(0, k, block, stride), k == 1 || k == 2 ? 1.0f : 0.0f);
            EXPECT_EQ(run.Float(0, k, block + 1, stride), k < 2 ? 1.0f : 0.0f);
            EXPECT_EQ(run.Float(0, k, block + 2, stride), 1.0f);
            if (color)
            {
                uint32_t word;
                std::memcpy(&word, run.Vertex(0, k, stride) + 4 * (block - 1), 4);
                EXPECT_EQ(word, ColorWord(ColorRGBA32(5, 6, 7, 8)));
            }
            if (tangent)
            {
                // The block fills five words and the tangent the next four, so its w is word block
                // + 8.
                EXPECT_EQ(run.Float(0, k, block + 8, stride), -1.0f);
            }
        }
        EXPECT_TRUE(run.CanaryIntact());
    }
}

TEST(ParticleQuads, CustomLayoutOfPositionAndColourAlone)
{
    QuadRun run;
    run.settings.useCustomVertexStreams = true;
    // Colour is listed ahead of position, yet the vertex starts with the position and holds the
    // colour at byte 12. The place in the vertex does not follow the order of the list.
    MakeEffectiveVertexStreams(StreamListOf({kVertexStreamColor, kVertexStreamPosition}), run.settings.vertexStreams);
    run.settings.extraStreamBytes = 0;
    run.particles.Colors()[0] = ColorRGBA32(1, 2, 3, 4);
    run.Run();
    EXPECT_EQ(GetParticleQuadVertexBytes(run.params), 16u);
    uint32_t color;
    std::memcpy(&color, run.Vertex(0, 3, 16) + 12, 4);
    EXPECT_EQ(color, ColorWord(ColorRGBA32(1, 2, 3, 4)));
    EXPECT_NEAR(run.Float(0, 3, 1, 16), -0.5f, kQuadTolerance);
    EXPECT_TRUE(run.CanaryIntact());
}

TEST(ParticleQuads, ListWithoutPositionNeverWritesPastItsRegion)
{
    // A list the renderer did not normalise: its layout has no position, so a region sized by
    // that layout is 12 bytes per vertex short of what the quads write.
    QuadRun run(6);
    run.settings.useCustomVertexStreams = true;
    // Assigned directly, without MakeEffectiveVertexStreams, which would have added the missing
    // position.
    run.settings.vertexStreams = StreamListOf({kVertexStreamColor, kVertexStreamSpeed});
    ParticleVertexLayout layout;
    BuildParticleVertexLayout(run.settings.vertexStreams, nullptr, layout);
    run.settings.extraStreamBytes = layout.extraStreamBytes;
    ASSERT_EQ(layout.stride, 8u);
    LogCapture log;
    run.Prepare();
    // Two groups of 16 vertices at 8 bytes make 256 bytes. The quads write 12 + 8 = 20 bytes a
    // vertex, or 80 a quad, so a fourth quad would end at byte 320 and must be dropped whole.
    run.Generate(2 * 16 * layout.stride);
    EXPECT_TRUE(run.CanaryIntact());
    // Whole quads of 4 x 20 bytes that fit 256 bytes: three; the rest of the region stays as it was.
    for (size_t i = 3 * 80; i < run.capacity; ++i)
        EXPECT_EQ(run.out[i], kQuadCanary) << i;
}

TEST(ParticleQuads, SelectionFollowsPivotSizesSpritesModeAndRotation)
{
    struct Case
    {
        const char* label;
        std::function<void(QuadRun&)> setUp;
        ParticleQuadGenerator expected;
    };
    // The pivot counts only above a small length: 0.002² + 0.001² = 5e-6 keeps the uniform
    // instance, 0.004² = 1.6e-5 selects the general one. Per-axis sizes and sprites select the
    // general one as well, with no pivot at all.
    const Case cases[] = {
        {"plain view billboard", [](QuadRun&) {}, &GenerateParticleQuads<false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"pivot of squared length 5e-6 stays uniform", [](QuadRun& r) { r.settings.pivot = Vector3f(0.002f, 0.001f, 0.0f); },
         &GenerateParticleQuads<false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"pivot of squared length 1.6e-5", [](QuadRun& r) { r.settings.pivot = Vector3f(0.004f, 0.0f, 0.0f); },
         &GenerateParticleQuads<true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"per-axis sizes", [](QuadRun& r) { r.particles.EnableSize3D(); }, &GenerateParticleQuads<true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"sprites", [](QuadRun& r) { r.system.textureSheet.enabled = r.system.textureSheet.spriteMode = true; },
         &GenerateParticleQuads<true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"facing, 3D rotation",
         [](QuadRun& r) {
             r.particles.EnableRotation3D();
             r.settings.renderAlignment = kParticleRenderAlignmentFacing;
         },
         &GenerateParticleQuads<false, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, true>},
        {"local alignment is the matrix class", [](QuadRun& r) { r.settings.renderAlignment = kParticleRenderAlignmentLocal; },
         &GenerateParticleQuads<false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false>},
        {"vertical ignores 3D rotation",
         [](QuadRun& r) {
             r.particles.EnableRotation3D();
             r.settings.renderMode = kParticleRenderModeVerticalBillboard;
         },
         &GenerateParticleQuads<false, kParticleRenderModeVerticalBillboard, kParticleQuadAlignmentMatrix, false>},
        {"mesh mode has no quads", [](QuadRun& r) { r.settings.renderMode = kParticleRenderModeMesh; }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        QuadRun run;
        c.setUp(run);
        // Stops before Generate, which would fail for mesh mode because it requires a generator.
        // The function pointers are compared directly, so each case names the exact template
        // instance.
        run.Prepare();
        EXPECT_EQ(SelectParticleQuadGenerator(run.params, run.system.textureSheet, run.particles), c.expected);
    }
}

TEST(ParticleQuads, CustomRowsOfLargeSystemsBelongToTheirParticles)
{
    for (bool sorted : {false, true})
    {
        SCOPED_TRACE(sorted ? "sorted, last particle first" : "buffer order");
        // Not a multiple of four, so the last group holds one particle and three padding lanes;
        // the buffer is padded to 604.
        const size_t count = 601;
        QuadRun run(count);
        for (size_t i = 0; i < count; ++i)
        {
            // The oldest particle reaches 600 x 0.1 = 60 percent, so the whole system is alive and
            // each row has an age of its own.
            run.Set(i, kParticleAge, float(i) * 0.1f);
            run.Set(i, kParticlePositionX, float(i));
        }
        if (sorted)
        {
            // Quad 0 shows particle 600 and quad 600 shows particle 0. The three padding entries
            // name particle 0, a valid index.
            for (size_t k = 0; k < RoundUpParticleCount(count, 4); ++k)
                run.sortOrder.push_back({uint32_t(k < count ? count - 1 - k : 0), 0.0f});
        }
        run.settings.useCustomVertexStreams = true;
        MakeEffectiveVertexStreams(StreamListOf({kVertexStreamNormalizedAge, kVertexStreamCenter}), run.settings.vertexStreams);
        // The normalised age takes 4 bytes and the centre 12. After the 12-byte position the
        // stride is 28, with the age in word 3 and the centre's x in word 4.
        run.settings.extraStreamBytes = 16;
        run.Run();
        for (size_t q = 0; q < count; ++q)
        {
            const size_t p = sorted ? count - 1 - q : q;
            // The factor 0.01 turns the stored percentage into a fraction. The assertion is fatal
            // so that one misplaced row does not print hundreds of failures.
            ASSERT_EQ(run.Float(q, 3, 3, 28), run.particles.Channel(kParticleAge)[p] * 0.01f) << q;
            ASSERT_EQ(run.Float(q, 3, 4, 28), float(p)) << q;
        }
    }
}

TEST(ParticleQuads, LongestBlockRowsReachEveryVertexWhole)
{
    // Every code of the list a four-float random: the longest row a list can make, copied into
    // each vertex after its position and compared with the row the stream writer makes itself.
    const size_t count = 5;
    QuadRun run(count);
    for (size_t i = 0; i < count; ++i)
    {
        run.particles.RandomSeeds()[i] = uint32_t(1000 + 77 * i);
        run.Set(i, kParticleAge, float(i) * 13.0f);
    }
    // Fills the list to its limit, alternating seed and age randoms so that neighbouring
    // four-float pieces differ and a misplaced one is noticed.
    std::vector<uint8_t> codes(kMaxParticleVertexStreams);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = i % 2 == 0 ? kVertexStreamSeedRandomXYZW : kVertexStreamAgeRandomXYZW;
    run.settings.useCustomVertexStreams = true;
    // The full list has no room for a position entry. The vertex still starts with a 12-byte
    // position, which the stride below adds to the row.
    SetVertexStreamList(run.settings.vertexStreams, codes.data(), int(codes.size()));
    const uint32_t rowBytes = ComputeParticleStreamBlockStride(run.settings.vertexStreams);
    ASSERT_EQ(rowBytes, 16u * uint32_t(kMaxParticleVertexStreams));
    run.settings.extraStreamBytes = uint16_t(rowBytes);
    run.Run();
    const uint32_t stride = 12u + rowBytes;
    ASSERT_EQ(GetParticleQuadVertexBytes(run.params), stride);
    ExpectEveryVertexCarriesItsRow(run, 12u, rowBytes, stride);
    EXPECT_TRUE(run.CanaryIntact());
}

TEST(ParticleQuads, BlockRowsOfEverySizeReachEveryVertexWhole)
{
    // Rows of 4 to 100 bytes, each with another mix of normal, colour and tangent around it: short
    // rows, rows copied in whole pieces, rows whose last piece overlaps the one before it, and rows
    // too long for pieces. Each vertex must carry its particle's row as the stream writer makes it.
    for (uint32_t rowBytes = 4; rowBytes <= 100; rowBytes += 4)
    {
        // The row grows by 4 bytes per step while the mix advances by one and wraps at 8, so the
        // 25 row sizes go through each combination at least three times.
        const int mix = int(rowBytes / 4) % 8;
        const bool normal = (mix & 4) != 0, color = (mix & 2) != 0, tangent = (mix & 1) != 0;
        SCOPED_TRACE(testing::Message() << rowBytes << " bytes, mix " << mix);
        const size_t count = 7;
        QuadRun run(count);
        for (size_t i = 0; i < count; ++i)
        {
            run.particles.RandomSeeds()[i] = uint32_t(31 + 1009 * i);
            run.Set(i, kParticlePositionX, float(i));
        }
        std::vector<uint8_t> codes = {kVertexStreamPosition};
        if (normal)
            codes.push_back(kVertexStreamNormal);
        if (color)
            codes.push_back(kVertexStreamColor);
        if (tangent)
            codes.push_back(kVertexStreamTangent);
        // Splits the row into four-float randoms and one shorter remainder, relying on the codes
        // for one to four floats being consecutive. For 28 bytes: first 16 (offset 3), then 12,
        // which gives 12 / 4 - 1 = offset 2, three floats.
        for (uint32_t left = rowBytes; left > 0; left -= left >= 16 ? 16 : left)
            codes.push_back(uint8_t(kVertexStreamSeedRandomX + (left >= 16 ? 3 : left / 4 - 1)));
        run.settings.useCustomVertexStreams = true;
        SetVertexStreamList(run.settings.vertexStreams, codes.data(), int(codes.size()));
        ASSERT_EQ(ComputeParticleStreamBlockStride(run.settings.vertexStreams), rowBytes);
        run.settings.extraStreamBytes = uint16_t(rowBytes);
        run.Run();
        const uint32_t head = 12u + (normal ? 12u : 0u) + (color ? 4u : 0u);
        const uint32_t stride = head + rowBytes + (tangent ? 16u : 0u);
        ASSERT_EQ(GetParticleQuadVertexBytes(run.params), stride);
        ExpectEveryVertexCarriesItsRow(run, head, rowBytes, stride);
        for (size_t q = 0; q < count; ++q)
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(run.Float(q, k, 0, stride), float(q) + (k == 1 || k == 2 ? 0.5f : -0.5f), kQuadTolerance) << q << " corner " << k;
                if (tangent)
                {
                    // The tangent closes the vertex, so its w is the last float whatever the
                    // length of the row.
                    EXPECT_EQ(run.Float(q, k, int(stride / 4) - 1, stride), -1.0f) << q << " corner " << k;
                }
            }
        EXPECT_TRUE(run.CanaryIntact());
    }
}

TEST(ParticleQuads, RowsOfEveryChannelStreamReachEveryVertex)
{
    // Rows of 16 to 96 bytes made of every stream kind that reads the particle's channels (copies,
    // per-axis and 3D values, the normalised age, seed and age randoms, zeros), over a buffer with
    // every optional channel, in the billboard and stretched modes: each vertex must carry the row
    // the stream writer makes. Nine particles leave padding lanes in the last group; one has a NaN
    // age and one an age too large for its random step.
    struct Case
    {
        const char* label;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"the shortest row", {kVertexStreamRotationSpeed, kVertexStreamSizeXY, kVertexStreamAgeRandomX}},
        {"three-axis values", {kVertexStreamSizeXYZ, kVertexStreamRotation3D, kVertexStreamRotationSpeed3D, kVertexStreamInverseStartLifetime}},
        {"custom data, noise and age",
         {kVertexStreamCustomData1XYZW, kVertexStreamCustomData2XY, kVertexStreamNoiseSumXYZ, kVertexStreamNoiseSampleXYZ, kVertexStreamNormalizedAge}},
        {"randoms and unused coordinate sets", {kVertexStreamAgeRandomXYZW, kVertexStreamSeedRandomXYZ, kVertexStreamUV3, kVertexStreamUV4}},
        {"the longest row of pieces",
         {kVertexStreamAgeRandomXYZW, kVertexStreamSeedRandomXYZW, kVertexStreamCustomData1XYZW, kVertexStreamCustomData2XYZW, kVertexStreamNoiseSumXYZ,
          kVertexStreamNoiseSampleXYZ, kVertexStreamSizeXY}},
    };
    const auto enable = [](ParticleSystemParticles& p) {
        p.EnableSize();
        p.EnableSize3D();
        p.EnableRotation3D();
        p.EnableAngularVelocity();
        p.EnableNoiseSum();
        p.EnableNoiseImpulse();
        p.EnableCustomData(0);
        p.EnableCustomData(1);
    };
    for (uint16_t mode : {kParticleRenderModeBillboard, kParticleRenderModeStretch})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.label << (mode == kParticleRenderModeStretch ? ", stretched" : ", billboard"));
            const size_t count = 9;
            QuadRun run(count, enable);
            // A fixed start value makes the pseudo-random channel contents the same in each run
            // and each case.
            uint32_t state = 99u;
            for (int channel = 0; channel < kParticleChannelCount; ++channel)
                if (run.particles.HasChannel(ParticleChannel(channel)))
                    for (size_t i = 0; i < count; ++i)
                    {
                        // The unsigned multiplication wraps at 32 bits by design. Shifting by 9
                        // keeps 23 bits, which a float holds exactly, and dividing by 262144
                        // spreads them over 0 up to just under 32. Ages drawn this way stay below
                        // 100.
                        state = state * 1664525u + 1013904223u;
                        run.Set(i, ParticleChannel(channel), float(state >> 9) * (1.0f / 262144.0f));
                    }
            for (size_t i = 0; i < count; ++i)
                run.particles.RandomSeeds()[i] = uint32_t(104729u * i + 17u);
            // Set after the random fill, which would otherwise overwrite them. Both particles are
            // dead and their quads collapse, but their vertices must still carry the right rows.
            run.Set(3, kParticleAge, std::numeric_limits<float>::quiet_NaN());
            run.Set(5, kParticleAge, 1e30f);
            std::vector<uint8_t> codes = {kVertexStreamPosition, kVertexStreamColor};
            codes.insert(codes.end(), c.codes.begin(), c.codes.end());
            run.settings.renderMode = mode;
            run.settings.useCustomVertexStreams = true;
            SetVertexStreamList(run.settings.vertexStreams, codes.data(), int(codes.size()));
            const uint32_t rowBytes = ComputeParticleStreamBlockStride(run.settings.vertexStreams);
            ASSERT_GE(rowBytes, 16u);
            ASSERT_LE(rowBytes, 96u);
            run.settings.extraStreamBytes = uint16_t(rowBytes);
            run.Run();
            const uint32_t stride = 16u + rowBytes;
            ASSERT_EQ(GetParticleQuadVertexBytes(run.params), stride);
            // The 16 bytes ahead of the row are position and colour. Billboards use the enabled 3D
            // rotation and stretched quads do not, so the reference rows are built with the
            // matching flag.
            ExpectEveryVertexCarriesItsRow(run, 16u, rowBytes, stride, mode == kParticleRenderModeBillboard);
            EXPECT_TRUE(run.CanaryIntact());
        }
}

TEST(ParticleQuads, TexCoordsOpeningTheRowReachEachCornerOverTheRestOfTheRow)
{
    // The texture coordinates as the row's first stream, followed by rows of one to three pieces:
    // a second piece reaching back over the coordinates, one starting just past them, and a last
    // piece overlapping the one before it. Every particle shows another frame of a 4 x 2 sheet, so
    // each corner of each quad has coordinates of its own; the centre (left to the quads by the
    // stream writer) follows them where listed, and the rest of the row is the stream writer's.
    // Sorted systems take their rows from the block, the others build them by group.
    struct Case
    {
        const char* label;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"one piece", {kVertexStreamSeedRandomXY}},
        {"a second piece over the coordinates", {kVertexStreamSeedRandomXYZ}},
        {"a second piece just past them", {kVertexStreamSeedRandomXYZW}},
        {"three pieces, the last overlapping", {kVertexStreamCenter, kVertexStreamSizeX, kVertexStreamRotation, kVertexStreamNormalizedAge, kVertexStreamSeedRandomXYZ}},
        {"three whole pieces", {kVertexStreamCenter, kVertexStreamSizeX, kVertexStreamRotation, kVertexStreamNormalizedAge, kVertexStreamSeedRandomXYZW}},
    };
    for (bool sorted : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.label << (sorted ? ", sorted" : ""));
            const size_t count = 7;
            QuadRun run(count);
            // Each particle advances by 0.13 x 8 = 1.04 cells, so particles 0 to 6 show cells 0 to
            // 6 and no two quads share their coordinates.
            run.ShowSheetFrames(4, 2, 1, 0.13f);
            for (size_t i = 0; i < count; ++i)
            {
                run.Set(i, kParticlePositionX, float(i));
                run.Set(i, kParticleAge, 7.0f * float(i));
                run.particles.RandomSeeds()[i] = uint32_t(7919u * i + 3u);
            }
            if (sorted)
            {
                // Uses the padded length of frames, eight entries for seven particles, so
                // ShowSheetFrames must come first. The eighth entry names particle 0.
                for (size_t k = 0; k < run.frames.size(); ++k)
                    run.sortOrder.push_back({uint32_t(k < count ? count - 1 - k : 0), 0.0f});
            }
            std::vector<uint8_t> codes = {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV};
            codes.insert(codes.end(), c.after.begin(), c.after.end());
            run.settings.useCustomVertexStreams = true;
            SetVertexStreamList(run.settings.vertexStreams, codes.data(), int(codes.size()));
            const uint32_t rowBytes = ComputeParticleStreamBlockStride(run.settings.vertexStreams);
            run.settings.extraStreamBytes = uint16_t(rowBytes);
            run.Run();
            const uint32_t stride = 28u + rowBytes;
            const bool center = c.after.front() == kVertexStreamCenter;
            // The start of the row that the quads fill in themselves: 8 bytes of coordinates, and
            // 12 more when the centre follows. The comparison with the stream writer's rows begins
            // behind them.
            const uint32_t writerBytes = center ? 20u : 8u;
            ASSERT_EQ(GetParticleQuadVertexBytes(run.params), stride);
            std::vector<uint8_t> rows(size_t(rowBytes) * RoundUpParticleCount(count, 4));
            StreamSlotTable table;
            FillParticleVertexStreams(run.settings.vertexStreams, rows.data(), rowBytes, false, nullptr, run.particles, nullptr, table);
            for (size_t q = 0; q < count; ++q)
            {
                const size_t p = sorted ? count - 1 - q : q;
                // Repeats the sheet arithmetic. Particle 6 gives 6 x 0.13 x 8 = 6.24, so cell 6:
                // column 2 makes left 0.5, and row 1, counted from the top, makes bottom 1 - 0.5 -
                // 0.5 = 0.
                const int frame = int(float(p) * 0.13f * 8.0f);
                const float left = float(frame % 4) / 4.0f, bottom = 1.0f - 0.5f - float(frame / 4) / 2.0f;
                const float u[4] = {left, left + 0.25f, left + 0.25f, left}, v[4] = {bottom + 0.5f, bottom + 0.5f, bottom, bottom};
                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_EQ(run.Float(q, k, 7, stride), u[k]) << q << " corner " << k;
                    EXPECT_EQ(run.Float(q, k, 8, stride), v[k]) << q << " corner " << k;
                    if (center)
                    {
                        EXPECT_EQ(run.Float(q, k, 9, stride), float(p)) << q << " corner " << k;
                        EXPECT_EQ(run.Float(q, k, 10, stride), 0.0f) << q << " corner " << k;
                    }
                    EXPECT_EQ(std::memcmp(run.Vertex(q, k, stride) + 28 + writerBytes, rows.data() + p * rowBytes + writerBytes, rowBytes - writerBytes), 0)
                        << q << " corner " << k;
                }
            }
            EXPECT_TRUE(run.CanaryIntact());
        }
}

TEST(ParticleQuads, CustomQuadsHoldTheSameBytesWhereverTheRegionStarts)
{
    // A region on 16 bytes takes whole 16-byte pieces of a group's four quads (and 32-byte pieces
    // where the build has them: a quad of an odd count of floats per vertex then starts on and off
    // a 32-byte boundary in turn); a region on 4 bytes takes the vertices one at a time. Either way,
    // in both builds, the quads must hold the same bytes and the bytes around the region stay as
    // they were: vertices of odd and even float counts, the longest row, each corner's own first and
    // second coordinates and index, a tangent, with and without a sheet giving every quad its frame.
    struct Case
    {
        const char* label;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"19 floats a vertex",
         {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV, kVertexStreamCenter, kVertexStreamSizeX, kVertexStreamRotation,
          kVertexStreamVelocity, kVertexStreamNormalizedAge, kVertexStreamSeedRandomX}},
        {"14 floats a vertex", {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamUV, kVertexStreamUV2, kVertexStreamCornerIndex, kVertexStreamSeedRandomXYZ}},
        {"13 floats with a tangent", {kVertexStreamPosition, kVertexStreamTangent, kVertexStreamUV, kVertexStreamUV2, kVertexStreamCornerIndex, kVertexStreamSpeed}},
        {"the longest row and every stream outside it",
         {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamTangent, kVertexStreamUV, kVertexStreamUV2, kVertexStreamCornerIndex,
          kVertexStreamSeedRandomXYZW, kVertexStreamAgeRandomXYZW, kVertexStreamCenter, kVertexStreamVelocity, kVertexStreamSpeed, kVertexStreamSeedRandomXYZ,
          kVertexStreamNormalizedAge}},
    };
    // Offsets from a 64-byte boundary. 4 breaks the 16-byte alignment, 0 satisfies 32 as well, and
    // 16 and 48 lie on 16 but not on 32. Starting with 4 makes the vertex-by-vertex output the
    // reference for the others.
    const size_t starts[] = {4, 0, 16, 48};
    for (const Case& c : cases)
        for (bool sheet : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.label << (sheet ? ", sheet frames" : ""));
            const size_t count = 9;
            QuadRun run(count);
            for (size_t i = 0; i < count; ++i)
            {
                run.Set(i, kParticlePositionX, float(i));
                run.Set(i, kParticleVelocityY, 0.5f + float(i));
                run.Set(i, kParticleAge, 9.0f * float(i));
                run.particles.RandomSeeds()[i] = uint32_t(6007u * i + 5u);
            }
            if (sheet)
                run.ShowSheetFrames(4, 3, 3, 0.09f);
            run.settings.useCustomVertexStreams = true;
            SetVertexStreamList(run.settings.vertexStreams, c.codes.data(), int(c.codes.size()));
            run.settings.extraStreamBytes = uint16_t(ComputeParticleStreamBlockStride(run.settings.vertexStreams));
            // One preparation serves the eight generator calls below. Generate is bypassed because
            // it places the region at the start of its own vector, which leaves no choice of
            // alignment.
            run.Prepare();
            const ParticleQuadGenerator generate = SelectParticleQuadGenerator(run.params, run.system.textureSheet, run.particles);
            ASSERT_NE(generate, nullptr);
            // The region includes the padding quads, twelve for nine particles, while only the
            // nine drawn quads are compared between runs.
            const size_t bytes = RoundUpParticleCount(count, 4) * 4 * GetParticleQuadVertexBytes(run.params);
            const size_t drawnBytes = count * 4 * GetParticleQuadVertexBytes(run.params);
            std::vector<uint8_t> expected;
            for (bool sse : {true, false})
                for (size_t start : starts)
                {
                    SCOPED_TRACE(testing::Message() << "start " << start << (sse ? ", SSE" : ""));
                    std::vector<uint8_t> memory(bytes + 128, kQuadCanary);
                    // Negating the address and masking with 63 gives the distance to the next
                    // 64-byte boundary; an address 16 past one gives 48. The lead is at most 63 +
                    // 48 = 111, so of the 128 spare bytes at least 17 remain behind the region.
                    const size_t lead = size_t(-reinterpret_cast<uintptr_t>(memory.data()) & 63u) + start;
                    SetParticleQuadsSseForTests(sse);
                    generate(ParticleQuadOutput{memory.data() + lead, bytes}, run.params, run.system.textureSheet, run.particles, run.arrays);
                    SetParticleQuadsSseForTests(false);
                    // The first run, SSE at offset 4, becomes the reference. The other seven,
                    // across both builds, are compared with it.
                    if (expected.empty())
                        expected.assign(memory.begin() + ptrdiff_t(lead), memory.begin() + ptrdiff_t(lead + drawnBytes));
                    else
                        EXPECT_EQ(std::memcmp(memory.data() + lead, expected.data(), drawnBytes), 0);
                    // Bytes ahead of the region matter here too: a writer that rounds its start
                    // down to an aligned address would damage them.
                    EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + ptrdiff_t(lead), [](uint8_t b) { return b == kQuadCanary; }));
                    EXPECT_TRUE(std::all_of(memory.begin() + ptrdiff_t(lead + bytes), memory.end(), [](uint8_t b) { return b == kQuadCanary; }));
                }
        }
}

TEST(ParticleQuads, BothBuildsWriteTheSameBytesForEveryInstance)
{
    // Every instance the selection can return, in both layouts, sorted and unsorted, over varied
    // particles with a partial last group: the SSE build and the processor's own build must agree
    // byte for byte (Generate compares them).
    struct Case
    {
        const char* label;
        uint16_t renderMode;
        int32_t alignment;
        bool general;
        bool rotation3D;
    };
    const Case cases[] = {
        {"view", kParticleRenderModeBillboard, kParticleRenderAlignmentView, false, false},
        {"world", kParticleRenderModeBillboard, kParticleRenderAlignmentWorld, false, false},
        {"facing", kParticleRenderModeBillboard, kParticleRenderAlignmentFacing, false, false},
        {"velocity", kParticleRenderModeBillboard, kParticleRenderAlignmentVelocity, false, false},
        {"local, 3D rotation", kParticleRenderModeBillboard, kParticleRenderAlignmentLocal, false, true},
        {"facing, 3D rotation", kParticleRenderModeBillboard, kParticleRenderAlignmentFacing, false, true},
        {"velocity, 3D rotation, pivot", kParticleRenderModeBillboard, kParticleRenderAlignmentVelocity, true, true},
        {"view, pivot", kParticleRenderModeBillboard, kParticleRenderAlignmentView, true, false},
        {"stretched", kParticleRenderModeStretch, kParticleRenderAlignmentView, false, false},
        {"stretched, pivot", kParticleRenderModeStretch, kParticleRenderAlignmentView, true, false},
        {"horizontal", kParticleRenderModeHorizontalBillboard, kParticleRenderAlignmentView, false, false},
        {"vertical, pivot", kParticleRenderModeVerticalBillboard, kParticleRenderAlignmentView, true, false},
    };
    const ParticleVertexStreamList layouts[] = {
        StreamListOf({kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV, kVertexStreamCenter, kVertexStreamSizeX,
                      kVertexStreamRotation, kVertexStreamVelocity, kVertexStreamNormalizedAge, kVertexStreamSeedRandomX}),
        StreamListOf({kVertexStreamPosition, kVertexStreamTangent, kVertexStreamUV, kVertexStreamUV2, kVertexStreamCornerIndex, kVertexStreamSpeed}),
    };
    // Leaves one padding lane in the last of six groups.
    const size_t count = 23;
    for (const Case& c : cases)
        for (int layout = -1; layout < 2; ++layout)
            for (bool sorted : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.label << ", layout " << layout << (sorted ? ", sorted" : ""));
                // The rotation channels are enabled before the constructor's reset, and only for
                // cases that need them, because their presence decides which instance is selected.
                QuadRun run(count, [&](ParticleSystemParticles& p) {
                    if (c.rotation3D)
                        p.EnableRotation3D();
                });
                for (size_t i = 0; i < count; ++i)
                {
                    const float f = float(i);
                    run.Set(i, kParticlePositionX, f * 0.37f - 4.0f);
                    run.Set(i, kParticlePositionY, 2.0f - f * 0.11f);
                    run.Set(i, kParticlePositionZ, f * 0.05f);
                    // The velocity starts at (1, 0) and its y grows with the index, so no particle
                    // ends up without a direction for the velocity and stretched cases.
                    run.Set(i, kParticleVelocityX, 1.0f - f * 0.09f);
                    run.Set(i, kParticleVelocityY, f * 0.21f);
                    run.Set(i, kParticleRotationZ, f * 0.7f);
                    run.Set(i, kParticleStartSizeX, 0.2f + f * 0.13f);
                    run.Set(i, kParticleAge, f * 4.0f);
                    if (c.rotation3D)
                    {
                        run.Set(i, kParticleRotationX, f * 0.3f);
                        run.Set(i, kParticleRotationY, 1.0f - f * 0.2f);
                    }
                    run.particles.RandomSeeds()[i] = uint32_t(977 * i + 13);
                }
                // Since 7 and 23 share no factor, the first 23 entries name each particle once, in
                // the order 0, 7, 14, 21, 5 and so on. The last entry is 161 % 23 = 0, a repeat of
                // particle 0 as padding.
                if (sorted)
                    for (size_t k = 0; k < RoundUpParticleCount(count, 4); ++k)
                        run.sortOrder.push_back({uint32_t((k * 7) % count), 0.0f});
                run.settings.renderMode = c.renderMode;
                run.settings.renderAlignment = c.alignment;
                run.settings.velocityScale = 0.5f;
                run.settings.normalDirection = 0.5f;
                if (c.general)
                    run.settings.pivot = Vector3f(0.3f, -0.2f, 0.1f);
                // Layout -1 stands for the default vertex; 0 and 1 index the custom lists above.
                if (layout >= 0)
                {
                    run.settings.useCustomVertexStreams = true;
                    run.settings.vertexStreams = layouts[layout];
                    run.settings.extraStreamBytes = uint16_t(ComputeParticleStreamBlockStride(run.settings.vertexStreams));
                }
                // A camera turned about the y axis. The three axes are perpendicular and of length
                // 1 (0.8² + 0.6² = 1), and none but up lies on a world axis, so terms that vanish
                // for a straight view take part.
                run.CameraBasis(Vector3f(1.0f, 2.0f, 9.0f), Vector3f(0.8f, 0.0f, -0.6f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.6f, 0.0f, 0.8f));
                run.Run();
                EXPECT_TRUE(run.CanaryIntact());
            }
}
