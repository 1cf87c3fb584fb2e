// Culling groups without scripts: the calls' checks and messages, distance bands and visibility
// against fake planes, the two event passes, the target camera, and the same states with and
// without worker threads.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One call of the send callback. The events are copied, so tests can examine them after the pass
// has returned.
struct SentEvents
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
// The callback is a plain function without a user pointer, so it reaches the running test's list
// through this global. It is set only between SetUp and TearDown.
std::vector<SentEvents>* s_Sent = nullptr;
void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    s_Sent->push_back(SentEvents{&group, std::vector<CullingGroupEvent>(events, events + count)});
}

// Arbitrary distinct camera IDs; the tests use 0 for a group without a target camera.
const int32_t kCamera = 41;
const int32_t kSecondCamera = 42;

class CullingGroupTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        s_Sent = &sent;
    }
    // Groups go before the group list is released, and the job system is torn down last, in the
    // reverse of the order in SetUp.
    void TearDown() override
    {
        for (CullingGroup* group : groups)
            TOVAN_DELETE(group, kMemCulling);
        CullingGroupList::Release();
        s_Sent = nullptr;
        JobSystemFixture::TearDown();
    }
    // The group works on the caller's array, not on a copy: tests move spheres by writing to the
    // vector. The vector must therefore outlive its use by the group and must not reallocate.
    // TearDown deletes the group.
    CullingGroup& NewGroup(std::vector<CullingGroupSphere>& spheres, int32_t camera = kCamera)
    {
        CullingGroup* group = TOVAN_NEW(CullingGroup, kMemCulling)(nullptr);
        groups.push_back(group);
        group->SetTargetCamera(camera);
        group->SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), nullptr);
        return *group;
    }
    // A pass with planes that keep x above `minimumX` (one plane: x - minimumX >= 0).
    void Pass(int32_t camera = kCamera, float minimumX = -1e30f)
    {
        // With the default minimum the plane lies so far off that every sphere is in view. With
        // minimum 0, a sphere of radius 1 at x = -5 is out, since -5 is below -1.
        const Plane plane(Vector3f(1, 0, 0), -minimumX);
        CullingGroupPassInput input;
        input.planes = &plane;
        input.planeCount = 1;
        input.cameraInstanceID = camera;
        input.send = &RecordEvents;
        ProcessCullingGroups(input);
    }
    // A state byte holds the visibility bit and the distance band together; these two helpers take
    // them apart.
    static bool Visible(const CullingGroup& group, uint32_t i) { return (group.GetState(i) & kCullingGroupVisibleBit) != 0; }
    static int32_t Band(const CullingGroup& group, uint32_t i) { return group.GetState(i) & kCullingGroupBandMask; }

    std::vector<CullingGroup*> groups;
    std::vector<SentEvents> sent;
};

TEST_F(CullingGroupTest, BandsCountTheDistancesBelowTheSquaredCentreDistanceLessTheSquaredRadius)
{
    // Reference point at the origin; distances 10 and 20 (squared 100 and 400).
    std::vector<CullingGroupSphere> spheres = {
        {13.0f, 0, 0, std::sqrt(19.0f)},   // 169 - 19 = 150: band 1
        {10.0f, 0, 0, 0.0f},                // exactly 100: not beyond the first distance, band 0
        {30.0f, 0, 0, 1.0f},                // 899: band 2
        {0, 0, 0, 5.0f},                    // negative: band 0
        {0, 20.0f, 0, 0.0f},                // exactly 400: band 1
    };
    CullingGroup& group = NewGroup(spheres);
    const float distances[2] = {10.0f, 20.0f};
    group.SetBoundingDistances(distances, 2);
    Pass();
    const int32_t expected[5] = {1, 0, 2, 0, 1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Band(group, i), expected[i]) << "sphere " << i;
    // A sphere beyond the last finite distance is never visible; everything else is in view.
    EXPECT_FALSE(Visible(group, 2));
    // Sphere 0 is in band 1 of two distances, so it is still inside the last one and the plane
    // alone decides.
    EXPECT_TRUE(Visible(group, 0));

    // Infinity stays infinite when squared, so 899 exceeds only the first distance. No sphere can
    // then lie beyond the last one, and distance no longer hides anything.
    const float open[2] = {10.0f, std::numeric_limits<float>::infinity()};
    group.SetBoundingDistances(open, 2);
    Pass();
    EXPECT_EQ(Band(group, 2), 1);
    EXPECT_TRUE(Visible(group, 2)) << "with +infinity last, a far sphere stays visible in band 1";
}

TEST_F(CullingGroupTest, CallsRefuseBadInputWithTheirMessagesAndChangeNothing)
{
    // Eight spheres make 9 the smallest count that is too large and 8 the first index out of
    // bounds.
    std::vector<CullingGroupSphere> spheres(8, CullingGroupSphere{1, 2, 3, 4});
    CullingGroup& group = NewGroup(spheres);
    const float kept[2] = {5.0f, 6.0f};
    // Two valid distances are set first, so a refused call has something it could wrongly replace.
    group.SetBoundingDistances(kept, 2);

    struct Case
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*call)(CullingGroup&);
        const char* message;
    };
    const Case cases[] = {
        {"128 distances", [](CullingGroup& g) { std::vector<float> d(128, 1.0f); g.SetBoundingDistances(d.data(), 128); },
         "CullingGroup only supports a maximum of 127 bounding distances."},
        {"descending distances", [](CullingGroup& g) { const float d[2] = {5.0f, 4.0f}; g.SetBoundingDistances(d, 2); },
         "CullingGroup bounding distances must be sorted in ascending order."},
        {"a count above the array", [](CullingGroup& g) { g.SetBoundingSphereCount(9); },
         "Bounding sphere count must be less or equal to the bounding sphere array."},
        {"erasing at the count", [](CullingGroup& g) { g.EraseSwapBack(8); }, "CullingGroup index is out of bounds"},
        {"erasing a negative index", [](CullingGroup& g) { g.EraseSwapBack(-1); }, "CullingGroup index is out of bounds"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // this one.
        LogCapture log;
        c.call(group);
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        // Both counts are checked after every case, also the one that the refused call does not
        // deal with.
        EXPECT_EQ(group.GetDistanceCount(), 2u) << c.what;
        EXPECT_EQ(group.GetSphereCount(), 8u) << c.what;
    }
    // The other side of each limit: equal distances, a count of exactly 8 and, further down, the
    // full 127 distances.
    LogCapture quiet;
    const float equal[2] = {5.0f, 5.0f};
    group.SetBoundingDistances(equal, 2);
    group.SetBoundingSphereCount(8);
    EXPECT_TRUE(quiet.Entries().empty()) << "equal neighbours and a count equal to the array are accepted";
    std::vector<float> most(127, 1.0f);
    group.SetBoundingDistances(most.data(), 127);
    EXPECT_EQ(group.GetDistanceCount(), 127u);
}

TEST_F(CullingGroupTest, EraseSwapBackMovesTheLastSphereAndItsStatesIntoTheGap)
{
    std::vector<CullingGroupSphere> spheres = {{-5, 0, 0, 1}, {5, 0, 0, 1}, {6, 0, 0, 1}};
    CullingGroup& group = NewGroup(spheres);
    // The plane at x = 0 hides sphere 0 and shows spheres 1 and 2, so the slot to be erased and
    // the sphere that moves into it have different states.
    Pass(kCamera, 0.0f);
    ASSERT_FALSE(Visible(group, 0));
    group.EraseSwapBack(0);
    EXPECT_EQ(group.GetSphereCount(), 2u);
    EXPECT_EQ(spheres[0].x, 6.0f) << "written into the script's array";
    // No pass has run since the erase, so this visibility can only have moved with the sphere.
    EXPECT_TRUE(Visible(group, 0));
    sent.clear();
    Pass(kCamera, 0.0f);
    // Two calls come even without events. Had only the current state moved, slot 0 would still
    // hold the old invisible state as reported, and this pass would send a change for it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].events.empty() && sent[1].events.empty()) << "the moved sphere brought its reported state along";
    // Two spheres are left, so index 1 is the last and there is nothing to move.
    group.EraseSwapBack(1);
    EXPECT_EQ(group.GetSphereCount(), 1u) << "erasing the last only shortens the group";
}

TEST_F(CullingGroupTest, QueryIndicesScansFromTheFirstIndexForAsManyAsTheResultHolds)
{
    std::vector<CullingGroupSphere> spheres;
    // Even indices are visible and odd ones hidden once the plane at x = 0 is applied.
    for (int i = 0; i < 10; ++i)
        spheres.push_back(CullingGroupSphere{i % 2 == 0 ? 5.0f : -5.0f, 0, 0, 1});
    CullingGroup& group = NewGroup(spheres);
    Pass(kCamera, 0.0f);
    int32_t result[3] = {-1, -1, -1};
    // The result size limits how many spheres are scanned, not how many matches are found: sphere
    // 4 is visible too but lies past the three scanned.
    EXPECT_EQ(group.QueryIndices(true, 0, 0, result, 3, 1), 1) << "spheres 1, 2 and 3 scanned: only 2 is visible";
    // The sphere's index in the group is written, not its place within the scanned range.
    EXPECT_EQ(result[0], 2);
    // Without a result array the scan runs to the end and only counts: spheres 0, 2, 4, 6 and 8.
    EXPECT_EQ(group.QueryIndices(true, 0, 0, nullptr, 0, 0), 5);
    EXPECT_EQ(group.QueryIndices(false, 3, kCullingGroupQueryIgnoreVisibility, nullptr, 0, 0), 0) << "no sphere is in band 3";
    // With both criteria ignored everything from index 4 on matches, 10 - 4 = 6.
    EXPECT_EQ(group.QueryIndices(false, 0, kCullingGroupQueryIgnoreVisibility | kCullingGroupQueryIgnoreDistance, nullptr, 0, 4), 6);
    EXPECT_EQ(group.QueryIndices(true, 0, 0, nullptr, 0, 10), 0) << "an empty range";
}

TEST_F(CullingGroupTest, EventsReportVisibleChangesFirstAndEachChangeOnce)
{
    // Squared distance less squared radius is 24 for spheres 0 and 2, below 100 and so band 0. For
    // sphere 1 it is 2499, between 100 and 10000 and so band 1.
    std::vector<CullingGroupSphere> spheres = {{5, 0, 0, 1}, {50, 0, 0, 1}, {-5, 0, 0, 1}};
    CullingGroup& group = NewGroup(spheres);
    const float distances[2] = {10.0f, 100.0f};
    group.SetBoundingDistances(distances, 2);
    Pass(kCamera, 0.0f);
    ASSERT_EQ(sent.size(), 2u);
    // Spheres 0 and 1 turn visible (1 also changes band): reported once, in the first call.
    ASSERT_EQ(sent[0].events.size(), 2u);
    EXPECT_EQ(sent[0].events[0].index, 0);
    EXPECT_EQ(sent[0].events[1].index, 1);
    // Before the first pass the reported state is 0, invisible in band 0.
    EXPECT_EQ(sent[0].events[1].previousState, 0);
    EXPECT_EQ(sent[0].events[1].currentState, uint8_t(kCullingGroupVisibleBit | 1));
    EXPECT_TRUE(sent[1].events.empty()) << "sphere 2 stays invisible in band 0: no change";

    // Sphere 0 leaves the view; sphere 1 stays visible.
    sent.clear();
    // Written straight into the array the group reads, with no further call to the group.
    spheres[0].x = -5.0f;
    Pass(kCamera, 0.0f);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].events.empty());
    // A sphere that has just become invisible comes in the second call. Its previous state still
    // shows it visible in band 0.
    ASSERT_EQ(sent[1].events.size(), 1u);
    EXPECT_EQ(sent[1].events[0].index, 0);
    EXPECT_EQ(sent[1].events[0].previousState, uint8_t(kCullingGroupVisibleBit));
}

TEST_F(CullingGroupTest, AGroupGetsItsEventsAtItsTargetCamerasPass)
{
    std::vector<CullingGroupSphere> spheres = {{5, 0, 0, 1}};
    CullingGroup& second = NewGroup(spheres, kSecondCamera);
    std::vector<CullingGroupSphere> none = {{5, 0, 0, 1}};
    CullingGroup& untargeted = NewGroup(none, 0);
    // The default plane keeps everything in view, so whatever stays invisible here does so because
    // of the camera alone.
    Pass(kCamera);
    EXPECT_TRUE(sent.empty()) << "the first camera's pass dispatches nothing for a group of the second";
    EXPECT_FALSE(Visible(second, 0)) << "and clears its visibility";
    Pass(kSecondCamera);
    // Both calls belong to the second group; the group without a camera gets none, not even empty
    // ones.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].group, &second);
    ASSERT_EQ(sent[0].events.size(), 1u);
    EXPECT_TRUE(Visible(second, 0));
    EXPECT_FALSE(Visible(untargeted, 0)) << "a group without a camera never has visible spheres";
}

TEST_F(CullingGroupTest, DisabledGroupsKeepTheirStatesAndANewGroupReportsNothing)
{
    std::vector<CullingGroupSphere> spheres = {{5, 0, 0, 1}};
    CullingGroup& group = NewGroup(spheres);
    Pass();
    ASSERT_TRUE(Visible(group, 0));
    group.SetEnabled(false);
    EXPECT_FALSE(group.IsEnabled());
    sent.clear();
    // This plane would hide the sphere, as 5 - 10 = -5 is below -1. The state stays visible only
    // because the disabled group is skipped.
    Pass(kCamera, 10.0f);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Visible(group, 0));
    group.SetEnabled(true);

    // Created by hand instead of through NewGroup, so that it never receives spheres. It still
    // joins the list that TearDown deletes.
    CullingGroup* fresh = TOVAN_NEW(CullingGroup, kMemCulling)(nullptr);
    groups.push_back(fresh);
    fresh->SetTargetCamera(kCamera);
    sent.clear();
    Pass();
    // Two calls for each of the two enabled groups.
    ASSERT_EQ(sent.size(), 4u);
    for (const SentEvents& call : sent)
        EXPECT_TRUE(call.group != fresh || call.events.empty()) << "a group without spheres has nothing to report";
}

// Ten thousand spheres in three groups end in the same states with two workers as without any.
TEST(CullingGroupJobs, TwoWorkersGiveTheStatesOfNone)
{
    // The fixed seed makes failures repeatable. The spheres are made once, before the runs, so
    // both work on identical input.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-100.0f, 100.0f);
    const int32_t sizes[3] = {5000, 3000, 2000};
    std::vector<std::vector<uint8_t>> results[2];
    std::vector<CullingGroupSphere> spheres[3];
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < sizes[g]; ++i)
            spheres[g].push_back(CullingGroupSphere{place(random), place(random), place(random), 1.0f + float(i % 7)});
    const Plane planes[4] = {Plane(Vector3f(1, 0, 0), 50), Plane(Vector3f(-1, 0, 0), 50), Plane(Normalize(Vector3f(0, 1, 1)), 20), Plane(Vector3f(0, 0, 1), 90)};
    for (int run = 0; run < 2; ++run)
    {
        // Run 0 has no job system at all; run 1 has two workers.
        if (run == 1)
            CreateJobSystem(2);
        CullingGroup* groups[3];
        for (int g = 0; g < 3; ++g)
        {
            groups[g] = TOVAN_NEW(CullingGroup, kMemCulling)(nullptr);
            // The groups differ on purpose: the first has three distances, the second none, and
            // the third has two and targets a camera other than the one of the pass.
            groups[g]->SetTargetCamera(g == 2 ? kSecondCamera : kCamera);
            groups[g]->SetBoundingSpheres(spheres[g].data(), uint32_t(spheres[g].size()), nullptr);
            const float distances[3] = {30.0f, 60.0f, 90.0f};
            if (g != 1)
                groups[g]->SetBoundingDistances(distances, g == 0 ? 3 : 2);
        }
        CullingGroupPassInput input;
        input.planes = planes;
        input.planeCount = 4;
        input.cameraInstanceID = kCamera;
        // Only the states are compared, so no callback is given.
        input.send = nullptr;
        ProcessCullingGroups(input);
        for (int g = 0; g < 3; ++g)
        {
            // The states belong to the group, so they are copied before it is deleted.
            results[run].push_back(std::vector<uint8_t>(groups[g]->GetCurrentStates(), groups[g]->GetCurrentStates() + sizes[g]));
            TOVAN_DELETE(groups[g], kMemCulling);
        }
        if (run == 1)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    CullingGroupList::Release();
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(results[0][g], results[1][g]) << "group " << g;
    // The states are not trivially equal: some spheres are visible and bands vary.
    int visible = 0;
    // Guards against a comparison that would pass with every sphere visible or every sphere
    // hidden.
    for (uint8_t state : results[0][0])
        visible += (state & kCullingGroupVisibleBit) != 0 ? 1 : 0;
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, sizes[0]);
}

// Each kernel against a scalar loop over the same spheres, the remainder of fewer than four included.
TEST(CullingGroupJobs, KernelsMatchTheFormulaAtEveryLength)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    // Six planes facing inwards form a box reaching 10 units from the origin on each axis.
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
                             Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10)};
    const float distances[4] = {5.0f, 10.0f, 20.0f, 40.0f};
    // Each squared distance fills four neighbouring floats, the layout the band kernel takes: 25
    // in lanes 0 to 3, 100 in lanes 4 to 7, then 400 and 1600.
    float lanes[16];
    for (int d = 0; d < 4; ++d)
        for (int k = 0; k < 4; ++k)
            lanes[4 * d + k] = distances[d] * distances[d];
    const Vector3f reference(1, 2, 3);
    // 1 and 3 are remainder only, 4 is one full group, 7 is a group and a remainder, and 64 is
    // full groups only.
    for (uint32_t count : {1u, 3u, 4u, 7u, 64u})
    {
        std::vector<CullingGroupSphere> spheres;
        for (uint32_t i = 0; i < count; ++i)
            spheres.push_back(CullingGroupSphere{place(random), place(random), place(random), float(i % 5)});
        // Starting from junk instead of zero exposes a kernel that skips a byte or leaves old bits
        // in it.
        std::vector<uint8_t> states(count, 0x55);
        ComputeDistanceBands(spheres.data(), states.data(), 0, count, reference, lanes, 4);
        // Runs second on the same bytes, so the check of the bands below also proves that this
        // kernel keeps them.
        TestSpheresAgainstPlanes(spheres.data(), states.data(), 0, count, planes, 6);
        for (uint32_t i = 0; i < count; ++i)
        {
            const CullingGroupSphere& s = spheres[i];
            // The constants 1, 2 and 3 repeat the reference point above and must change with it.
            const float v = (s.x - 1) * (s.x - 1) + (s.y - 2) * (s.y - 2) + (s.z - 3) * (s.z - 3) - s.radius * s.radius;
            int band = 0;
            for (float d : distances)
                band += d * d < v ? 1 : 0;
            bool outside = false;
            // Outside means wholly behind at least one plane. A centre at x = 13 lies 3 behind its
            // plane: radius 4 still reaches into the box, radius 2 does not.
            for (const Plane& p : planes)
                outside = outside || Dot(p.normal, Vector3f(s.x, s.y, s.z)) + p.distance < -s.radius;
            EXPECT_EQ(states[i] & kCullingGroupBandMask, band) << count << " spheres, sphere " << i;
            EXPECT_EQ((states[i] & kCullingGroupVisibleBit) != 0, !outside) << count << " spheres, sphere " << i;
        }
    }
}
}
