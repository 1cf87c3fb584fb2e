// The trail renderer: recording against a fake clock, expiry, the ring's growth, point queries and
// their errors, the bounds of the update manager's pass, the per-pass geometry jobs on the
// recording device, autodestruct, the version-1 stored form and the width-multiplier binding.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Lines/TrailWidthBinding.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Drives trail renderers through a clock that moves when a test sets it, so point ages are exact.
// Points enter by AddPosition or by the update manager's pass, live in a ring that grows when
// full, and leave through RemoveExpiredPoints or during geometry preparation. The base fixture
// creates trails and remembers their ids for cleanup. The geometry fixture adds a recording device
// and waits for the jobs before a test reads their output. The last tests build serialized files
// in memory and load them into a trail.
void SetClock(double seconds)
{
    GameTime time;
    time.currentTime = seconds;
    time.frameTime = seconds;
    SetGameTime(time);
}

// Compares by component with a small tolerance; the label tells which of several vectors in a test
// failed.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class TrailRendererTest : public JobSystemFixture
{
protected:
    // The order matters: the job system and the renderer environment have to stand before a
    // renderer is created, and the clock is back at 0 before the first trail exists.
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        SetClock(0.0);
        trail = NewTrail("Trail");
    }
    void TearDown() override
    {
        // By id: autodestruct may have destroyed some of them already.
        for (InstanceID id : owned)
            if (Object* renderer = FindObjectInIdMap(id))
                rendertest::DestroyRendererObject(static_cast<Renderer*>(renderer));
        // The clock is global state, so it is put back for whichever test runs next.
        SetClock(0.0);
        JobSystemFixture::TearDown();
    }
    // Reset gives the trail its default settings, such as a lifetime of 5 and a minimum distance
    // of 0.1; a trail that is merely constructed has a lifetime of 0. The id is stored so that
    // TearDown can find the trail if it still exists.
    TrailRenderer* NewTrail(const char* name)
    {
        TrailRenderer* t = rendertest::NewRendererObject<TrailRenderer>(name);
        t->Reset();
        owned.push_back(t->GetInstanceID());
        return t;
    }
    // Points along x at the given coordinates, each recorded at the current clock.
    void Record(TrailRenderer& t, std::initializer_list<float> xs)
    {
        // AddPosition applies the minimum distance, so a value too close to the last recorded one
        // adds no point.
        for (float x : xs)
            t.AddPosition(Vector3f(x, 0, 0));
    }
    // Lists the x coordinates from the oldest point to the newest. The array is sized from the
    // count, so GetPositions has room for all of them.
    std::vector<float> Xs(const TrailRenderer& t)
    {
        std::vector<Vector3f> points(size_t(t.GetPositionCount()));
        t.GetPositions(points.data(), int32_t(points.size()));
        std::vector<float> xs;
        for (const Vector3f& p : points)
            xs.push_back(p.x);
        return xs;
    }

    TrailRenderer* trail = nullptr;
    // Ids and not pointers, since a pointer could not tell whether its trail has been destroyed.
    std::vector<InstanceID> owned;
};
}

TEST_F(TrailRendererTest, AMoveRecordsOnlyBeyondTheMinimumDistance)
{
    struct Case
    {
        float minDistance;
        float move;
        int32_t expectedCount;
    };
    // Strict and squared: exactly the distance records nothing; a negative distance acts as its size.
    const Case cases[] = {{0.1f, 0.1f, 1}, {0.1f, 0.1001f, 2}, {-0.5f, 0.5f, 1}, {-0.5f, 0.5001f, 2}, {0.0f, 0.0f, 1}};
    for (const Case& c : cases)
    {
        // The trail is shared by all the cases, so each starts from an empty one and its 0 is
        // recorded as a first point.
        trail->Clear();
        trail->SetMinVertexDistance(c.minDistance);
        Record(*trail, {0.0f, c.move});
        EXPECT_EQ(trail->GetPositionCount(), c.expectedCount) << c.minDistance << " " << c.move;
    }
    // After Clear the first position always records, even on the spot of the last one.
    trail->SetMinVertexDistance(10.0f);
    Record(*trail, {3.0f});
    trail->Clear();
    // The minimum is 10 and the earlier positions lie within 3 of this one, so it is recorded only
    // because Clear also forgot the last position.
    Record(*trail, {3.0f});
    EXPECT_EQ(trail->GetPositionCount(), 1);
}

// A point recorded at 10 with a lifetime of 2 is kept at 12, when its age equals the lifetime, and
// goes at 12.01.
TEST_F(TrailRendererTest, PointsExpireStrictlyAfterTheirLifetime)
{
    trail->SetTime(2.0f);
    SetClock(10.0);
    Record(*trail, {0.0f});
    SetClock(12.0);
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(trail->GetPositionCount(), 1);
    SetClock(12.01);
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(trail->GetPositionCount(), 0);
}

TEST_F(TrailRendererTest, ANaNLifetimeBecomesZeroSoPointsStillExpire)
{
    // Comparisons with NaN are false, so a stored NaN would make the age test fail for good and
    // the points would never leave. The setter stores 0 in its place.
    trail->SetTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(trail->GetTime(), 0.0f);
    SetClock(1.0);
    Record(*trail, {0.0f});
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(trail->GetPositionCount(), 1) << "a point of lifetime 0 survives its own frame";
    SetClock(1.5);
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(trail->GetPositionCount(), 0);
}

TEST_F(TrailRendererTest, AFullRingOfThreeWithOldestAtTwoTakesAFourth)
{
    // At 20 the points recorded at 0 are twice this lifetime old, while the point recorded at 20
    // is new. One expiry call therefore frees slots 0 and 1 and keeps slot 2.
    trail->SetTime(10.0f);
    SetClock(0.0);
    Record(*trail, {1.0f, 2.0f});
    SetClock(20.0);
    Record(*trail, {3.0f});
    trail->RemoveExpiredPoints(false);  // 1 and 2 expire: oldest index 2
    Record(*trail, {4.0f, 5.0f});       // slots 0 and 1: full, capacity 3
    ASSERT_EQ(trail->GetPointBuffer().slots.size(), 3u);
    ASSERT_EQ(trail->GetOldestIndex(), 2);
    // The slots hold 4, 5, 3 with the oldest at index 2. Adding a slot at the end would put the
    // new point behind 3 and break the order, so growth first lays the points out from the oldest:
    // 3, 4, 5, then 6.
    Record(*trail, {6.0f});
    ASSERT_EQ(trail->GetPointBuffer().slots.size(), 4u);
    EXPECT_EQ(trail->GetOldestIndex(), 0);
    EXPECT_EQ(trail->GetNewestIndex(), 3);
    // Reads the slots themselves and not the ordered queries, which would give the same answer for
    // a ring that had stayed wrapped.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(trail->GetPointBuffer().slots[i].position.x, 3.0f + float(i)) << "slot " << i;
}

TEST_F(TrailRendererTest, PointQueriesReportBadIndicesAndSmallArrays)
{
    Record(*trail, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    // Opened before the faulty calls, so that the errors they log can be checked.
    LogCapture log;
    ExpectVector(trail->GetPosition(0), Vector3f(1, 0, 0), "oldest");
    // Five points have indices 0 to 4, so 5 is the first bad one. A bad index logs an error and
    // gives the zero vector.
    ExpectVector(trail->GetPosition(5), Vector3f(0, 0, 0), "past the end");
    EXPECT_TRUE(log.Contains("TrailRenderer.GetPosition index out of bounds!"));
    ExpectVector(trail->GetPosition(-1), Vector3f(0, 0, 0), "negative");
    Vector3f two[2];
    // A short array is an error but is still filled from the oldest point on, and the return value
    // is the number of points written.
    EXPECT_EQ(trail->GetPositions(two, 2), 2);
    EXPECT_TRUE(log.Contains("TrailRenderer.GetPositions array is too small!"));
    ExpectVector(two[0], Vector3f(1, 0, 0), "first of the oldest");
    ExpectVector(two[1], Vector3f(2, 0, 0), "second of the oldest");
}

TEST_F(TrailRendererTest, NewTrailsUseNoProbesButMotionVectors)
{
    // Made without Reset, to see what construction alone sets. It is not in the owned list, so the
    // test destroys it itself.
    TrailRenderer* fresh = NewObject<TrailRenderer>();
    EXPECT_EQ(fresh->GetLightProbeUsage(), 0);
    EXPECT_EQ(fresh->GetReflectionProbeUsage(), 0);
    EXPECT_EQ(fresh->GetMotionVectors(), 1);
    EXPECT_EQ(fresh->GetTime(), 0.0f);
    DestroySingleObject(fresh);
    EXPECT_EQ(trail->GetTime(), 5.0f);
    EXPECT_EQ(trail->GetMinVertexDistance(), 0.1f);
}

TEST_F(TrailRendererTest, MovesRecordThroughTheUpdatePassAndBoundReachTheLivePosition)
{
    // The moves 0 and 4 are more than 2 apart and are recorded; 5 is 1 away from 4 and is not.
    trail->SetMinVertexDistance(2.0f);
    Transform& transform = *trail->GetGameObject().QueryTransform();
    // Placed before it joins the scene: not a recorded move.
    transform.SetPosition(Vector3f(-10, 0, 0));
    trail->GetGameObject().Activate();
    ASSERT_TRUE(trail->IsInScene());
    for (float x : {0.0f, 4.0f, 5.0f})
    {
        transform.SetPosition(Vector3f(x, 0, 0));
        // The pass runs after each move because it is what records the position; setting the
        // transform alone adds no point here.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
    }
    // 5 is within 2 of 4: the live position lies beyond the points.
    EXPECT_EQ(Xs(*trail), (std::vector<float>{0.0f, 4.0f}));
    // The box spans the points and the live position, x = 0 to 5, widened by half the default
    // width on each side. That gives -0.5 to 5.5 in x, so a centre of 2.5 and an extent of 3. In y
    // and z just the 0.5 is left.
    const AABB world = trail->GetWorldBounds();
    ExpectVector(world.m_Center, Vector3f(2.5f, 0, 0), "centre");
    ExpectVector(world.m_Extent, Vector3f(3.0f, 0.5f, 0.5f), "extent");
    // Leaving the scene stops the recording; the points stay.
    trail->GetGameObject().Deactivate(kNormalDeactivate);
    transform.SetPosition(Vector3f(20, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // The transform moved 15 units, far beyond the minimum distance, so a trail still recording
    // would now hold three points.
    EXPECT_EQ(trail->GetPositionCount(), 2);
}

TEST_F(TrailRendererTest, AnimatingOneTrailsWidthLeavesTheSharedBlockAlone)
{
    // Gives the curve a second key, so that the check below can tell a full copy of the block from
    // a new default one.
    trail->GetWritableParameters().widthCurve.AddKey(Keyframe(0.5f, 3.0f));
    // A geometry job, or another holder, keeps the block while the animation writes.
    LineParameters* held = trail->RetainParameters();
    // The block now has two holders, so the write must go to a private copy. The trail moves to
    // that copy with 4, and the held block keeps its 1. Writing in place would change the width
    // under a job that is reading it.
    SetTrailWidthMultiplierFromCurve(*trail, 4.0f);
    EXPECT_EQ(GetTrailWidthMultiplierForCurve(*trail), 4.0f);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    EXPECT_EQ(held->widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(trail->GetParameters().widthCurve.GetKeyCount(), 2);
    EXPECT_NE(held, &trail->GetParameters());
    // Gives back the reference taken by RetainParameters; the held pointer must not be used after
    // this.
    held->Release();
}

// ---- Geometry jobs ---------------------------------------------------------------------------------

namespace
{
// Adds a recording device and a list of trails that plays the part of the visible set. Each call
// to Prepare is one pass over that list, so a test makes a trail unseen by leaving it out.
class TrailGeometryTest : public TrailRendererTest
{
protected:
    // The capabilities are created before the device, and the teardown undoes the steps in
    // reverse.
    void SetUp() override
    {
        TrailRendererTest::SetUp();
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        worldToView.SetIdentity();
    }
    void TearDown() override
    {
        // Ends the frame of geometry jobs while the device still exists. The device is then taken
        // out of its global slot before it is deleted, so the slot never points to freed memory.
        device->EndGeometryJobFrame();
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        TrailRendererTest::TearDown();
    }
    // A trail of `points` points along x at depth -5, its live position at the origin.
    TrailRenderer* AddTrail(int32_t points, int32_t corners = 0, int32_t caps = 0, bool lit = false)
    {
        TrailRenderer* t = NewTrail("Trail");
        for (int32_t i = 0; i < points; ++i)
            t->AddPosition(Vector3f(float(i + 1), float(i % 2), -5.0f));
        LineParameters& p = t->GetWritableParameters();
        p.numCornerVertices = corners;
        p.numCapVertices = caps;
        p.generateLightingData = lit ? 1 : 0;
        trails.push_back(t);
        return t;
    }
    // Schedules the jobs and waits for their fence, after which the slots and the vertex memory
    // can be read. The result is the number of trails that were given work.
    uint32_t Prepare()
    {
        const uint32_t scheduled = PrepareTrailGeometryJobs(*device, trails.data(), uint32_t(trails.size()), worldToView);
        JobFence fence = GetLastTrailGeometryFence();
        SyncJobFence(fence);
        return scheduled;
    }

    RecordingGfxDevice* device = nullptr;
    // Borrowed pointers; the base fixture destroys the trails through their ids.
    std::vector<TrailRenderer*> trails;
    Matrix4x4f worldToView;
};
}

TEST_F(TrailGeometryTest, VertexCountsFollowThePointsCornersAndCaps)
{
    struct Case
    {
        int32_t points, corners, caps, expected;
    };
    // The live position adds one to the points, so 3 points make 4 positions and 8 vertices. Two
    // corner vertices at each of the 2 inner positions add 2 * 2 * 2 = 8, which gives 16. Three
    // cap vertices add 20 for both ends, which gives 28, and corners and caps together give 8 + 8
    // + 20 = 36.
    const Case cases[] = {{1, 0, 0, 4}, {3, 0, 0, 8}, {3, 2, 0, 16}, {3, 0, 3, 28}, {3, 2, 3, 36}};
    for (const Case& c : cases)
        AddTrail(c.points, c.corners, c.caps);
    // The empty trail is in the list but must not be scheduled, so the result equals the number of
    // cases and not one more.
    AddTrail(0);
    EXPECT_EQ(Prepare(), uint32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(trails[i]->GetGeometrySlot().vertexCount, cases[i].expected) << i;
    EXPECT_EQ(trails.back()->GetGeometrySlot().vertexCount, 0) << "a trail without points gets no range";
}

// Each range starts at a multiple of its own stride, so its offset is a whole number of vertices.
// The first ends at 240, and the next multiple of 52 is 260. The second ends at 260 + 312 = 572,
// and the next multiple of 24 is 576.
TEST_F(TrailGeometryTest, RangesAreRoundedToEachStrideInOneChunk)
{
    TrailRenderer& a = *AddTrail(4);               // 10 vertices of 24 bytes
    TrailRenderer& b = *AddTrail(2, 0, 0, true);   // 6 vertices of 52 bytes
    TrailRenderer& c = *AddTrail(1);               // 4 vertices of 24 bytes
    EXPECT_EQ(Prepare(), 3u);
    EXPECT_EQ(a.GetGeometrySlot().vertexByteOffset, 0);
    EXPECT_EQ(b.GetGeometrySlot().vertexByteOffset, 260);
    EXPECT_EQ(c.GetGeometrySlot().vertexByteOffset, 576);
    // Ranges of both layouts share a single allocation, which is why the padding between strides
    // is needed at all.
    EXPECT_EQ(device->CallsNamed("DynamicVBO::GetChunk").size(), 1u);
    EXPECT_EQ(a.GetGeometrySlot().chunk.chunkId, c.GetGeometrySlot().chunk.chunkId);
}

TEST_F(TrailGeometryTest, TheRibbonRunsFromTheLivePositionToTheOldestPoint)
{
    TrailRenderer& t = *AddTrail(3);
    // Wrap the ring so that the oldest point is not in slot 0.
    t.SetTime(1.0f);
    // The three points were recorded at 0 and live for 1, so at 5 all of them expire and the two
    // added next are the whole trail.
    SetClock(5.0);
    t.RemoveExpiredPoints(false);
    t.AddPosition(Vector3f(7, 2, -5));
    t.AddPosition(Vector3f(8, 3, -5));
    ASSERT_EQ(t.GetOldestIndex(), 0);
    ASSERT_EQ(t.GetPositionCount(), 2);
    ASSERT_EQ(Prepare(), 1u);
    // The strip starts at the live position and goes back in time, the newest point first,
    // although the ring is stored from old to new.
    const std::vector<Vector3f> strip = {Vector3f(0, 0, 0), Vector3f(8, 3, -5), Vector3f(7, 2, -5)};
    std::vector<Vector3f> gathered(3);
    GatherTrailStripPositions(t.GetPointBuffer(), t.GetOldestIndex(), 2, Vector3f(0, 0, 0), gathered.data());
    for (size_t i = 0; i < 3; ++i)
        ExpectVector(gathered[i], strip[i], "position " + std::to_string(i));
    const LineGeometrySlot& slot = t.GetGeometrySlot();
    // The reference is the same builder run directly on the expected positions, so the test covers
    // the gathering and the placement in the chunk, not the shape of the strip.
    std::vector<uint8_t> alone(size_t(slot.vertexCount) * kLineVertexSize);
    LineStripRequest request{&t.GetParameters(), worldToView, worldToView, strip.data(), 3, false, false};
    ASSERT_EQ(BuildLineStrip(alone.data(), uint32_t(slot.vertexCount), request), uint32_t(slot.vertexCount));
    const uint8_t* written = static_cast<const uint8_t*>(slot.chunk.vertices) + slot.vertexByteOffset;
    // Equal input through the same builder gives the same bytes, so no tolerance is needed. A
    // wrong order or offset shows at once.
    EXPECT_EQ(std::memcmp(written, alone.data(), alone.size()), 0);
}

// A trail goes when a pass sees it empty after it has held a live point. One that never had a
// point stays, and one that empties outside the passes stays until the next pass that includes it.
TEST_F(TrailGeometryTest, AutodestructWaitsForATrailThatHeldPointsToBeSeenEmpty)
{
    testmanagers::EnsureManagerContext();
    DelayedCallManager* calls = NewObject<DelayedCallManager>();
    // Destruction is put off through this manager, so nothing disappears until the test calls its
    // Update.
    SetManagerInContext(kDelayedCallManagerSlot, calls);
    SetIsWorldPlaying(true);

    TrailRenderer& never = *AddTrail(0);
    TrailRenderer& seen = *AddTrail(1);
    TrailRenderer& unseen = *AddTrail(1);
    for (TrailRenderer* t : trails)
    {
        t->SetAutodestruct(true);
        t->SetTime(1.0f);
    }
    // The ids are taken now because the trails may be destroyed below, and their pointers could
    // not be used to ask afterwards.
    const InstanceID neverObject = never.GetGameObject().GetInstanceID();
    const InstanceID seenObject = seen.GetGameObject().GetInstanceID();
    const InstanceID unseenObject = unseen.GetGameObject().GetInstanceID();
    // Every trail is seen with its point alive; then the unseen one expires while recording.
    Prepare();
    // At 2 the points are older than their lifetime of 1. The unseen trail is expired by hand; the
    // seen one still holds its point, and the pass itself removes it.
    SetClock(2.0);
    unseen.RemoveExpiredPoints(false);
    ASSERT_EQ(unseen.GetPositionCount(), 0);
    // The unseen trail is left out, so this pass cannot notice that it is empty.
    trails = {&never, &seen};
    Prepare();
    calls->Update(DelayedCallFrameClock);
    EXPECT_NE(FindObjectInIdMap(neverObject), nullptr) << "never held a live point";
    EXPECT_EQ(FindObjectInIdMap(seenObject), nullptr) << "emptied while seen";
    EXPECT_NE(FindObjectInIdMap(unseenObject), nullptr) << "emptied while not seen";
    trails = {&unseen};
    Prepare();
    calls->Update(DelayedCallFrameClock);
    EXPECT_EQ(FindObjectInIdMap(unseenObject), nullptr) << "destroyed at its next visible pass";
    // The list holds pointers to trails that are now destroyed, so it is emptied before anything
    // could walk it again.
    trails.clear();
    // The slot is cleared before the manager is destroyed, so the context never refers to a dead
    // object.
    SetManagerInContext(kDelayedCallManagerSlot, nullptr);
    DestroySingleObject(calls);
}

// ---- Stored form ------------------------------------------------------------------------------------

namespace
{
// Describes a file with one type and one object. The object's id is 1, which is the id ReadInto
// asks for, and the field list and version let a test describe an older layout.
std::string TrailDescription(int version, const std::string& fields, const std::string& values)
{
    return R"({"types": [{"classID": 96, "className": "TrailRenderer", "version": )" + std::to_string(version) + R"(, "fields": [)" + fields +
           R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// Opens the bytes as a serialized file and reads object 1 into the trail. A failed ASSERT leaves
// just this helper, so the caller goes on to its own checks.
void ReadInto(const std::vector<uint8_t>& file, TrailRenderer& trail)
{
    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, trail));
    serialized->Release();
}

// Joins five colour fields whose names carry their index, m_Color[0] to m_Color[4], with a comma
// before each but the first. The values in the test use the same names.
std::string ColorFields()
{
    std::string out;
    for (int i = 0; i < 5; ++i)
        out += std::string(i ? ", " : "") + R"({"name": "m_Color[)" + std::to_string(i) +
               R"(]", "type": "ColorRGBA", "version": 2, "fields": [{"name": "rgba", "type": "unsigned int"}]})";
    return out;
}
}

TEST_F(TrailRendererTest, Version1WidthsAndColoursBecomeCurveMultiplierAndGradient)
{
    const std::string fields = R"({"name": "m_Time", "type": "float"}, {"name": "m_StartWidth", "type": "float"},
        {"name": "m_EndWidth", "type": "float"}, {"name": "m_Colors", "type": "DeprecatedColors", "fields": [)" +
                               ColorFields() + R"(]}, {"name": "m_MinVertexDistance", "type": "float"}, {"name": "m_Autodestruct", "type": "bool"})";
    struct Case
    {
        const char* start;
        const char* end;
        float multiplier, startKey, endKey;
    };
    // Widths 2.0 and 0.5 are divided by the larger one, so the multiplier is 2 and the keys are 1
    // and 0.25. Widths 0.5 and 0.25 stay below 1, so the multiplier is 1 and the keys are the
    // widths themselves.
    const Case cases[] = {{"2.0", "0.5", 2.0f, 1.0f, 0.25f}, {"0.5", "0.25", 1.0f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        // Colours: red, green, blue, white, black-transparent (r is the lowest byte).
        const std::string values = std::string(R"({"m_Time": 3, "m_StartWidth": )") + c.start + R"(, "m_EndWidth": )" + c.end +
                                   R"(, "m_Colors": {"m_Color[0]": {"rgba": 4278190335}, "m_Color[1]": {"rgba": 4278255360},
            "m_Color[2]": {"rgba": 4294901760}, "m_Color[3]": {"rgba": 4294967295}, "m_Color[4]": {"rgba": 0}},
            "m_MinVertexDistance": 0.25, "m_Autodestruct": 1})";
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(TrailDescription(1, fields, values));
        // An empty result means that no file was written, and reading it would only produce
        // misleading failures.
        ASSERT_FALSE(file.empty());
        // A new trail for each case, so no value left over from the one before can satisfy the
        // checks.
        TrailRenderer& t = *NewTrail("Old");
        ReadInto(file, t);
        const LineParameters& p = t.GetParameters();
        EXPECT_EQ(t.GetTime(), 3.0f);
        EXPECT_EQ(t.GetMinVertexDistance(), 0.25f);
        EXPECT_TRUE(t.GetAutodestruct());
        EXPECT_EQ(p.widthMultiplier, c.multiplier) << c.start;
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p.widthCurve.GetKey(0).time, 0.0f);
        EXPECT_EQ(p.widthCurve.GetKey(0).value, c.startKey);
        EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
        EXPECT_EQ(p.widthCurve.GetKey(1).value, c.endKey);
        ASSERT_EQ(p.colorGradient.GetNumColorKeys(), 5);
        ASSERT_EQ(p.colorGradient.GetNumAlphaKeys(), 5);
        // Five keys spread evenly over 0 to 65535 stand 16383.75 apart, which rounds to these
        // times. The check allows a difference of 1 so that rounding either way passes.
        const uint16_t times[5] = {0, 16384, 32768, 49151, 65535};
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_NEAR(p.colorGradient.GetColorTime(k), times[k], 1) << k;
            EXPECT_NEAR(p.colorGradient.GetAlphaTime(k), times[k], 1) << k;
        }
        // One component from each of three keys is enough to show that the order of the colours
        // and of their bytes was kept: green at 1, blue at 2, and no alpha at 4.
        EXPECT_EQ(p.colorGradient.GetKey(1).g, 1.0f);
        EXPECT_EQ(p.colorGradient.GetKey(2).b, 1.0f);
        EXPECT_EQ(p.colorGradient.GetKey(4).a, 0.0f);
    }
}

TEST_F(TrailRendererTest, ALoadedNaNLifetimeIsMadeZeroByTheConsistencyCheck)
{
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(TrailDescription(
        2, R"({"name": "m_Time", "type": "float"}, {"name": "m_Autodestruct", "type": "bool"})", R"({"m_Time": NaN, "m_Autodestruct": 0})"));
    ASSERT_FALSE(file.empty());
    ReadInto(file, *trail);
    // Reading fills the field directly and skips the setter that replaces NaN. This also proves
    // that the NaN got through the file; otherwise the check after CheckConsistency would show
    // nothing.
    EXPECT_TRUE(std::isnan(trail->GetTime()));
    trail->CheckConsistency();
    EXPECT_EQ(trail->GetTime(), 0.0f);
    SetClock(1.0);
    Record(*trail, {0.0f});
    SetClock(1.25);
    // The point is 0.25 old with a lifetime of 0, so it must go. With the NaN still in place it
    // would have stayed.
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(trail->GetPositionCount(), 0);
}

TEST_F(TrailRendererTest, TheStoredFormRoundTrips)
{
    // The lifetime and the distance differ from the 5 and 0.1 that a new trail starts with, so a
    // value lost in the copy cannot pass unnoticed.
    trail->SetTime(7.0f);
    trail->SetMinVertexDistance(0.5f);
    trail->SetAutodestruct(true);
    trail->GetWritableParameters().numCapVertices = 3;
    TrailRenderer& copy = *NewTrail("Copy");
    CopyObjectData(*trail, copy);
    EXPECT_EQ(copy.GetTime(), 7.0f);
    EXPECT_EQ(copy.GetMinVertexDistance(), 0.5f);
    EXPECT_TRUE(copy.GetAutodestruct());
    // The cap count sits in the parameter block and not in the trail itself, so this shows that
    // the block is stored too.
    EXPECT_EQ(copy.GetParameters().numCapVertices, 3);
}
