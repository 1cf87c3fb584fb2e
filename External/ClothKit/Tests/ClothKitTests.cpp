// The cloth kit: what the cooker makes of a grid, the iteration count, a pinned sheet hanging
// without stretching, the constraint and collision projections, the frame's inertia, sleep, and
// the scene's step with its completion task.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "External/ClothKit/ClothKit.h"

namespace
{
using ck::Vec3;

// A side x side grid of unit spacing in the x-y plane, row 0 at y = 0 and rows going down; pinned
// rows get inverse weight 0.
struct Grid
{
    std::vector<ck::ClothParticle> particles;
    std::vector<uint16_t> triangles;
    int side = 0;
    // Row-major index, matching the order in which MakeGrid adds particles: in a 3 x 3 grid, row 2
    // column 1 is particle 7.
    int At(int row, int column) const { return row * side + column; }
};

// Builds side * side particles and two triangles per cell. Indices are cut to 16 bits, so a side
// above 256 would wrap them.
Grid MakeGrid(int side, bool pinTopRow, float spacing = 1.0f)
{
    Grid grid;
    grid.side = side;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            grid.particles.push_back(ck::ClothParticle{float(c) * spacing, -float(r) * spacing, 0.0f, pinTopRow && r == 0 ? 0.0f : 1.0f});
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
        {
            // a and b are the cell's upper corners, d and e the lower ones. Both triangles use the
            // diagonal b-d, so each cell adds one inner side that can bend.
            const uint16_t a = uint16_t(grid.At(r, c)), b = uint16_t(grid.At(r, c + 1)), d = uint16_t(grid.At(r + 1, c)), e = uint16_t(grid.At(r + 1, c + 1));
            grid.triangles.insert(grid.triangles.end(), {a, b, d, b, e, d});
        }
    return grid;
}

// The description only points into the grid's vectors, so the grid has to outlive it and must not
// be resized while it is in use.
ck::ClothMeshDesc Describe(const Grid& grid)
{
    ck::ClothMeshDesc desc;
    // Positions and inverse weights are two views of the same particle array, both stepping 16
    // bytes from one particle to the next.
    desc.points = {grid.particles.data(), 16, uint32_t(grid.particles.size())};
    desc.invMasses = {&grid.particles[0].invWeight, 16, uint32_t(grid.particles.size())};
    // Three 16-bit indices make a 6-byte triangle record, which is why the flag below has to be
    // set.
    desc.triangles = {grid.triangles.data(), 6, uint32_t(grid.triangles.size() / 3)};
    desc.flags = ck::kClothMesh16BitIndices;
    return desc;
}

// Returns 0 when the fabric has no phase of this type, which is how the cooker leaves an empty
// set.
uint32_t PhaseCount(const ck::ClothFabric& fabric, ck::ClothPhaseType type)
{
    for (uint32_t p = 0; p < fabric.getNbPhases(); ++p)
        if (fabric.getPhase(p).type == type)
            return fabric.getPhase(p).count;
    return 0;
}

struct ClothHandle
{
    ck::ClothFabric* fabric = nullptr;
    ck::Cloth* cloth = nullptr;
    // Releases the cloth before the fabric it was made from. The null checks cover a MakeCloth
    // that stopped halfway.
    ~ClothHandle()
    {
        if (cloth)
            cloth->release();
        if (fabric)
            fabric->release();
    }
};

// Fills a handle instead of returning one because ASSERT macros need a void function. A failed
// ASSERT leaves only this helper, and the calling test carries on.
void MakeCloth(const Grid& grid, ClothHandle& handle)
{
    handle.fabric = ck::cookFabric(Describe(grid), Vec3(0, -9.81f, 0), true);
    ASSERT_NE(handle.fabric, nullptr);
    handle.cloth = ck::createCloth(ck::Transform(), *handle.fabric, grid.particles.data(), 0);
    ASSERT_NE(handle.cloth, nullptr);
}

// Takes a fresh lock and copies the position out, so a value read before a step can be compared
// with one read after it. EXPECT is used because a function that returns a value cannot hold an
// ASSERT.
Vec3 ParticleAt(const ck::Cloth& cloth, int index)
{
    ck::ClothParticleData data;
    EXPECT_TRUE(cloth.lockParticleData(data));
    const ck::ClothParticle& p = data.particles[index];
    return Vec3(p.x, p.y, p.z);
}
} // namespace

TEST(ClothFabricCooking, AGridSplitsItsEdgesBySlopeBendsAcrossSharedSidesAndTethersToThePinnedRow)
{
    const Grid grid = MakeGrid(3, true);
    ck::ClothFabric* fabric = ck::cookFabric(Describe(grid), Vec3(0, -9.81f, 0), true);
    ASSERT_NE(fabric, nullptr);
    // 2 x 2 cells: 6 vertical sides, and the 4 diagonals lean 45 degrees, steeper than 30 from vertical.
    EXPECT_EQ(PhaseCount(*fabric, ck::ClothPhaseType::eVERTICAL), 6u + 4u);
    // Three rows with two level sides each.
    EXPECT_EQ(PhaseCount(*fabric, ck::ClothPhaseType::eHORIZONTAL), 6u);
    // Every inner side (4 inner grid sides and the 4 diagonals) is shared by two triangles.
    EXPECT_EQ(PhaseCount(*fabric, ck::ClothPhaseType::eBENDING), 8u);
    // The cooker sorts edges into vertical and horizontal only and does not emit a shearing phase.
    EXPECT_EQ(PhaseCount(*fabric, ck::ClothPhaseType::eSHEARING), 0u);
    // Nine particles less the three pinned ones in row 0.
    ASSERT_EQ(fabric->getTetherParticles().size(), 6u) << "one tether per free particle";
    for (size_t t = 0; t < fabric->getTetherParticles().size(); ++t)
    {
        // The integer division p / 3 below gives the row: particle 7 sits in row 2 and hangs on a
        // tether of length 2.
        const uint32_t p = fabric->getTetherParticles()[t];
        EXPECT_LT(fabric->getTetherAnchors()[t], 3u) << "anchors are pinned particles";
        // The shortest way up runs straight along the column: as long as the row is deep.
        EXPECT_FLOAT_EQ(fabric->getTetherLengths()[t], float(p / 3)) << p;
    }
    fabric->release();
}

TEST(ClothFabricCooking, UnreadableDescriptionsCookNothing)
{
    const Grid grid = MakeGrid(3, true);
    std::vector<uint16_t> outside = grid.triangles;
    // One past the end: the nine points have indices 0 to 8.
    outside[4] = 9;
    struct Case
    {
        const char* what;
        ck::ClothMeshDesc desc;
    };
    // Each case starts from a description that cooks and spoils a single field, so a failure
    // points at one check.
    std::vector<Case> cases;
    cases.push_back({"no points", Describe(grid)});
    cases.back().desc.points.data = nullptr;
    cases.push_back({"a short stride", Describe(grid)});
    // Eight bytes cannot hold the three floats of a position.
    cases.back().desc.points.stride = 8;
    cases.push_back({"an index past the points", Describe(grid)});
    cases.back().desc.triangles.data = outside.data();
    cases.push_back({"no particles", Describe(grid)});
    cases.back().desc.points.count = 0;
    for (const Case& c : cases)
        EXPECT_EQ(ck::cookFabric(c.desc, Vec3(0, -1, 0), true), nullptr) << c.what;
}

TEST(ClothStep, IterationsAreTheCeilingOfFrequencyTimesStep)
{
    struct Case
    {
        float frequency, dt;
        uint32_t iterations;
    };
    // 120 * 1/60 gives 2 and 120 * 0.125 gives 15, while 1 * 0.001 rounds up to 1. NaN and
    // negative steps still yield one iteration, and a huge product stops at 100000.
    for (const Case c : {Case{120.0f, 1.0f / 60.0f, 2}, Case{120.0f, 0.125f, 15}, Case{1.0f, 0.001f, 1}, Case{120.0f, std::nanf(""), 1},
                         Case{60.0f, -1.0f, 1}, Case{1e30f, 1.0f, 100000}})
        EXPECT_EQ(ck::clothIterationCount(c.frequency, c.dt), c.iterations) << c.frequency << " " << c.dt;
}

TEST(ClothStep, APinnedSheetHangsBelowItsEdgeWithoutStretchingItsEdges)
{
    // 32 rows at 0.1 spacing hang 3.1 deep when fully straight, the measure for the last check.
    const Grid grid = MakeGrid(32, true, 0.1f);
    ClothHandle handle;
    MakeCloth(grid, handle);
    ck::Cloth& cloth = *handle.cloth;
    cloth.setSolverFrequency(120.0f);
    cloth.setTetherConfig(ck::ClothTetherConfig{1.0f, 1.0f});
    cloth.setDampingCoefficient(Vec3(0.2f, 0.2f, 0.2f));
    // Start the sheet sideways so that it swings down.
    std::vector<ck::ClothParticle> flat = grid.particles;
    // Turns the sheet level by moving each row's depth from y to z, so z has to be written before
    // y is cleared. Distances between particles stay as cooked, so the sheet starts at its rest
    // lengths.
    for (ck::ClothParticle& p : flat)
    {
        p.z = p.y;
        p.y = 0.0f;
    }
    cloth.setParticles(flat.data(), nullptr);
    // 300 frames of 1/60 are five seconds, time to swing down and settle under the damping.
    for (int frame = 0; frame < 300; ++frame)
        cloth.step(1.0f / 60.0f, Vec3(0, -9.81f, 0));
    ck::ClothParticleData data;
    ASSERT_TRUE(cloth.lockParticleData(data));
    float longest = 0.0f;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
        {
            const ck::ClothParticle& p = data.particles[grid.At(r, c)];
            // Row 0 is pinned at y = 0 and would fail a strict comparison.
            if (r > 0)
            {
                EXPECT_LT(p.y, 0.0f) << r << "," << c;
            }
            // Looks only right and down, so each grid side is measured once. -1 marks a neighbour
            // beyond the border, and the diagonals are not measured.
            for (int neighbour : {c + 1 < 32 ? grid.At(r, c + 1) : -1, r + 1 < 32 ? grid.At(r + 1, c) : -1})
                if (neighbour >= 0)
                {
                    const ck::ClothParticle& q = data.particles[neighbour];
                    longest = std::max(longest, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z)));
                }
        }
    // Allows the longest side 5 percent over its 0.1 rest length.
    EXPECT_LE(longest, 0.1f * 1.05f);
    EXPECT_LT(data.particles[grid.At(31, 16)].y, -2.5f) << "the free edge hangs nearly straight down";
}

TEST(ClothStep, MotionSeparationAndCollisionShapesMoveParticlesAsTheyAsk)
{
    // Four free particles at (0, 0), (1, 0), (0, -1) and (1, -1), all with z = 0. The shapes below
    // are placed so that the expected pushes run along z.
    const Grid grid = MakeGrid(2, false);
    ClothHandle handle;
    MakeCloth(grid, handle);
    ck::Cloth& cloth = *handle.cloth;
    // Stretch is set to zero and gravity switched off so that the expected positions follow from
    // the constraints and the sphere alone.
    cloth.setStretchConfig(ck::ClothPhaseType::eVERTICAL, ck::ClothStretchConfig{0.0f});
    cloth.setStretchConfig(ck::ClothPhaseType::eHORIZONTAL, ck::ClothStretchConfig{0.0f});
    cloth.setGravityDisabled(true);
    // Particle 0 held at (5, 5, 5); particle 1 within 0.5 of (1, 0, 3); the others free.
    std::vector<ck::ClothMotionConstraint> motion(4, ck::ClothMotionConstraint{Vec3(), 3.4028235e38f});
    // A radius of 0 leaves no room around the centre, so the particle must land on it exactly. The
    // entries left at the largest float are in effect unlimited.
    motion[0] = {Vec3(5, 5, 5), 0.0f};
    motion[1] = {Vec3(1, 0, 3), 0.5f};
    cloth.setMotionConstraints(motion.data());
    // Particle 2 kept 2 away from (0, -1, 1); particle 3 pushed out of a sphere around it.
    std::vector<ck::ClothSeparationConstraint> separation(4, ck::ClothSeparationConstraint{Vec3(100, 0, 0), 0.0f});
    // The other entries keep a radius of 0, which leaves nothing to be pushed out of.
    separation[2] = {Vec3(0, -1, 1), 2.0f};
    cloth.setSeparationConstraints(separation.data());
    const ck::ClothCollisionSphere sphere{Vec3(1, -1, 0.5f), 1.0f};
    cloth.setCollisionSpheres(&sphere, 1);
    cloth.step(1.0f / 60.0f, Vec3());
    EXPECT_EQ(ParticleAt(cloth, 0), Vec3(5, 5, 5));
    // The particle starts 3 away from its centre at z = 3 and is pulled to the near surface, 3 -
    // 0.5 = 2.5.
    EXPECT_NEAR(ParticleAt(cloth, 1).z, 2.5f, 1e-5f);
    // It starts 1 away from the centre at z = 1 and is pushed outwards to a distance of 2, so z =
    // 1 - 2 = -1.
    EXPECT_NEAR(ParticleAt(cloth, 2).z, -1.0f, 1e-5f);
    // The sphere's centre lies at z = 0.5 with radius 1, and the particle leaves on its own side,
    // at 0.5 - 1 = -0.5.
    EXPECT_NEAR(ParticleAt(cloth, 3).z, -0.5f, 1e-5f);
    ck::ClothMotionConstraint read[4];
    ASSERT_TRUE(cloth.getMotionConstraints(read));
    EXPECT_EQ(read[1].radius, 0.5f);
    // Passing null removes the constraints, which the count then confirms.
    cloth.setMotionConstraints(nullptr);
    EXPECT_EQ(cloth.getNbMotionConstraints(), 0u);
    // Only sphere 0 was set, so index 1 names no sphere and the capsule is refused.
    EXPECT_FALSE(cloth.addCollisionCapsule(0, 1)) << "a capsule needs two spheres of the set";
}

TEST(ClothStep, NonFiniteInputsLeaveTheParticlesFinite)
{
    const Grid grid = MakeGrid(2, false);
    ClothHandle handle;
    MakeCloth(grid, handle);
    ck::Cloth& cloth = *handle.cloth;
    const float nan = std::nanf("");
    cloth.setExternalAcceleration(Vec3(nan, 0, 0));
    cloth.setDampingCoefficient(Vec3(0, nan, 0));
    cloth.setLinearInertiaScale(Vec3(0, 0, INFINITY));
    cloth.setAngularInertiaScale(Vec3(nan, nan, nan));
    // Both getters must still report finite values, zero acceleration and a scale of one, after
    // being handed NaN and infinity.
    EXPECT_EQ(cloth.getExternalAcceleration(), Vec3());
    EXPECT_EQ(cloth.getLinearInertiaScale(), Vec3(1, 1, 1));
    // A NaN separation centre or collision radius pushes nothing.
    std::vector<ck::ClothSeparationConstraint> separation(4, ck::ClothSeparationConstraint{Vec3(nan, 0, 0), 1.0f});
    cloth.setSeparationConstraints(separation.data());
    const ck::ClothCollisionSphere sphere{Vec3(0, 0, 0), nan};
    cloth.setCollisionSpheres(&sphere, 1);
    // Moving the frame brings the inertia scales into play, so a bad value kept there would reach
    // the particles.
    cloth.setTargetPose(ck::Transform(Vec3(1, 0, 0)));
    for (int frame = 0; frame < 3; ++frame)
        cloth.step(1.0f / 60.0f, Vec3(0, -9.81f, 0));
    for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(ParticleAt(cloth, p).isFinite()) << p;
}

TEST(ClothStep, TheInertiaScalesSayHowMuchOfTheFramesMotionParticlesKeep)
{
    struct Case
    {
        float scale;
        float localX;  // of a free particle at rest at x = 0 after the frame moved 1 along x
    };
    // Positions are local to the frame. When the frame moves by +1, a particle that keeps its
    // place in the world ends at -1, one carried along stays at 0, and a scale of 0.5 lands
    // halfway.
    for (const Case c : {Case{1.0f, -1.0f}, Case{0.0f, 0.0f}, Case{0.5f, -0.5f}})
    {
        // Grid and cloth are built anew for each case, so no motion carries over from the previous
        // scale.
        Grid grid = MakeGrid(2, false);
        ClothHandle handle;
        MakeCloth(grid, handle);
        ck::Cloth& cloth = *handle.cloth;
        cloth.setGravityDisabled(true);
        // A frequency of 1 with a step of 0.5 gives ceil(0.5) = 1 iteration, so the whole frame
        // motion falls into a single one.
        cloth.setSolverFrequency(1.0f);
        cloth.setLinearInertiaScale(Vec3(c.scale, c.scale, c.scale));
        cloth.setTargetPose(ck::Transform(Vec3(1, 0, 0)));
        cloth.step(0.5f, Vec3());
        EXPECT_NEAR(ParticleAt(cloth, 0).x, c.localX, 1e-5f) << c.scale;
        // The step has to finish with the frame exactly on its target, whatever the scale.
        EXPECT_EQ(cloth.getGlobalPose().p, Vec3(1, 0, 0));
    }
}

TEST(ClothStep, AStillClothFallsAsleepAndWakesWhenMovedUnlessPutToSleep)
{
    const Grid grid = MakeGrid(2, false);
    ClothHandle handle;
    MakeCloth(grid, handle);
    ck::Cloth& cloth = *handle.cloth;
    cloth.setGravityDisabled(true);
    cloth.setSleepLinearVelocity(0.1f);
    // Gives the cloth up to 30 frames to fall asleep and stops at the first one where it has, so
    // the test does not depend on the exact delay.
    for (int frame = 0; frame < 30 && !cloth.isSleeping(); ++frame)
        cloth.step(1.0f / 60.0f, Vec3());
    EXPECT_TRUE(cloth.isSleeping());
    cloth.setTargetPose(ck::Transform(Vec3(0, 1, 0)));
    EXPECT_FALSE(cloth.isSleeping()) << "a moved frame wakes it";
    // Sleep that was asked for differs from sleep reached by resting: the same kind of frame move
    // that woke the cloth above must not wake it now.
    cloth.putToSleep();
    cloth.setTargetPose(ck::Transform(Vec3(0, 2, 0)));
    EXPECT_TRUE(cloth.isSleeping()) << "put to sleep, it waits for wakeUp";
    const Vec3 before = ParticleAt(cloth, 3);
    cloth.step(1.0f / 60.0f, Vec3(0, -10, 0));
    // Compared for exact equality, since a sleeping cloth must not move at all during a step.
    EXPECT_EQ(ParticleAt(cloth, 3), before);
    cloth.wakeUp();
    EXPECT_FALSE(cloth.isSleeping());
}

namespace
{
// Counts its runs, so the test can tell a completion that ran once from one that was skipped or
// repeated.
class CountingTask : public pk::LightCpuTask
{
public:
    void run() override { ++runs; }
    const char* getName() const override { return "counting"; }
    int runs = 0;
};
} // namespace

TEST(ClothScene, AStepRunsEveryActorAndEndsWithTheCompletionTask)
{
    ck::ClothScene* scene = ck::createClothScene(ck::ClothSceneDesc{});
    ASSERT_NE(scene, nullptr);
    // Asked before any simulate, even a blocking fetch has to return false.
    EXPECT_FALSE(scene->fetchResults(true)) << "nothing was started";
    const Grid grid = MakeGrid(2, false);
    ClothHandle handle;
    MakeCloth(grid, handle);
    EXPECT_TRUE(scene->addActor(*handle.cloth));
    // Adding the same cloth twice is refused, and the list below still holds it once.
    EXPECT_FALSE(scene->addActor(*handle.cloth));
    ck::Cloth* listed = nullptr;
    EXPECT_EQ(scene->getActors(&listed, 1), 1u);
    EXPECT_EQ(listed, handle.cloth);
    // A zero step is refused and starts nothing, so the real simulate below can still succeed.
    EXPECT_FALSE(scene->simulate(0.0f));
    CountingTask completion;
    // The test holds one reference of its own, which keeps the completion from running until it is
    // dropped below.
    completion.setReference(1);
    ASSERT_TRUE(scene->simulate(0.1f, &completion));
    // A second step is refused until fetchResults has collected the first.
    EXPECT_FALSE(scene->simulate(0.1f)) << "the step has not been fetched";
    // Gives up the test's reference so that the task can run; the count is checked before the
    // results are fetched.
    completion.removeReference();
    EXPECT_EQ(completion.runs, 1);
    EXPECT_TRUE(scene->fetchResults(true));
    EXPECT_LT(ParticleAt(*handle.cloth, 0).y, 0.0f) << "gravity pulled it";
    // The scene goes first while the handle still owns the cloth. The cloth must stay usable and
    // no longer point at the scene.
    scene->release();
    EXPECT_EQ(handle.cloth->getScene(), nullptr) << "its actors outlive the scene";
}
