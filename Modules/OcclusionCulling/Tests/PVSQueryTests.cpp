// Camera queries over baked scenes: what a door hides, what the jobs merge to, portal bits, and,
// over seeded random scenes, that nothing a brute-force walk of every portal path sees is culled.
// Then a light's shadow casters against the receivers the camera sees.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

namespace
{
// Six planes of a frustum at `eye` looking along `forward` (unit) with the given up axis and a
// half-angle whose tangent is `t`.
std::vector<Plane> Frustum(Vector3f eye, Vector3f forward, Vector3f up, float t, float farDistance = 200.0f)
{
    // Has unit length only when up is a unit vector perpendicular to forward, which callers must
    // ensure.
    const Vector3f right = Cross(up, forward);
    // A point at depth z along forward is inside while its sideways and upward offsets stay within
    // t * z: with t = 1, depth 15 allows 15 either way.
    const Vector3f normals[4] = {forward * t - right, forward * t + right, forward * t - up, forward * t + up};
    std::vector<Plane> planes;
    for (const Vector3f& n : normals)
    {
        const Vector3f unit = Normalize(n);
        planes.push_back(Plane(unit, -Dot(unit, eye)));
    }
    // Normals point into the frustum, so inside means a distance of zero or more. The near plane
    // sits 0.05 ahead of the eye.
    planes.push_back(Plane(forward, -Dot(forward, eye + forward * 0.05f)));
    planes.push_back(Plane(forward * -1.0f, Dot(forward, eye + forward * farDistance)));
    return planes;
}

// Holds one loaded database and its portal bits. Load must come before Query, and may be called
// again within a test because it releases the previous database first.
class PVSQueryTest : public ::testing::Test
{
protected:
    void Load(const pvstest::PVSScene& scene)
    {
        Unload();
        const std::vector<uint8_t> bytes = pvstest::Bake(scene);
        database = backEnd.LoadPVSDatabase(bytes.data(), bytes.size());
        // A failed assertion here leaves Load only; the calling test carries on unless it checks
        // for itself.
        ASSERT_NE(database, nullptr);
        const uint32_t words = (ToRuntime(database)->GetPortalCount() + 31) / 32;
        // Every portal starts open. The count is rounded up to whole words, so 40 portals need 2,
        // and the extra word keeps the vector from being empty when a scene has no portals.
        portalBits.assign(words + 1, 0xFFFFFFFFu);
    }
    void Unload()
    {
        backEnd.UnloadPVSDatabase(database);
        // Clearing the pointer keeps TearDown from unloading the same database twice.
        database = nullptr;
    }
    void TearDown() override { Unload(); }

    // Runs the query in `jobs` jobs and merges them; answers the visible static objects, sorted,
    // or {-1} when the query cannot serve.
    std::vector<int32_t> Query(const std::vector<Plane>& planes, Vector3f eye, int jobs, OcclusionQueryResult** keep = nullptr, bool usePortalBits = true)
    {
        const int32_t n = backEnd.GetStaticObjectCount(database);
        // One spare slot gives a usable pointer even for a scene without objects.
        std::vector<int32_t> buffer(size_t(n) + 1);
        OcclusionCullingOutput output;
        output.staticVisible = OcclusionIndexList{buffer.data(), n, 0};
        output.useOcclusion = true;
        OcclusionQueryParameters parameters;
        parameters.planes = planes.data();
        parameters.planeCount = int32_t(planes.size());
        parameters.cameraPosition[0] = eye.x;
        parameters.cameraPosition[1] = eye.y;
        parameters.cameraPosition[2] = eye.z;
        parameters.database = database;
        parameters.portalStates = usePortalBits ? portalBits.data() : nullptr;
        parameters.output = &output;
        std::vector<OcclusionQueryResult*> results;
        bool cannotServe = false;
        for (int j = 0; j < jobs; ++j)
        {
            // Only the first result writes its indices into the caller's buffer. The others get
            // storage of their own, which is why the destroy flag below is false for the first and
            // true for the rest.
            results.push_back(backEnd.CreateQueryResult(database, j == 0 ? buffer.data() : nullptr, kMemTempJobAlloc));
            // The bitwise OR does not short-circuit, so every job runs even after one has reported
            // that it cannot serve, and a single such report discards the whole query.
            cannotServe |= backEnd.QueryPortalVisibility(results.back(), parameters, 0, j, jobs);
        }
        // No object has index -1, so this answer cannot be confused with an empty list, which
        // means served but nothing visible.
        std::vector<int32_t> visible{-1};
        if (!cannotServe)
        {
            // The merge goes into the first result, so the others must stay alive until it is
            // done.
            backEnd.CombineQueryResults(output, database, results.data(), jobs);
            visible.assign(buffer.begin(), buffer.begin() + output.staticVisible.size);
            // Merged order depends on how the work was split; sorting makes different job counts
            // comparable and allows binary search.
            std::sort(visible.begin(), visible.end());
        }
        for (int j = 1; j < jobs; ++j)
            backEnd.DestroyQueryResult(results[size_t(j)], true, kMemTempJobAlloc);
        // A kept result passes to the caller, who destroys it with false. Its index list lay in
        // the local buffer, so after the return callers read just its occlusion buffer.
        if (keep != nullptr)
            *keep = results[0];
        else
            backEnd.DestroyQueryResult(results[0], false, kMemTempJobAlloc);
        return visible;
    }

    OcclusionCullingBackEnd backEnd;
    PVSDatabase* database = nullptr;
    // One bit per portal, set when open: portal p is bit p % 32 of word p / 32.
    std::vector<uint32_t> portalBits;
};

const Vector3f kUp(0, 1, 0);
const Vector3f kEyeInA(-8, 1.5f, 0);
const Vector3f kTowardsDoor(1, 0, 0);
} // namespace

TEST_F(PVSQueryTest, TheDoorHidesTheCubeAndDynamicBoxesInTheOtherRoomOnlyWhileClosed)
{
    Load(pvstest::TwoRoomsAndADoor());
    const std::vector<Plane> planes = Frustum(kEyeInA, kTowardsDoor, kUp, 1.0f);
    // From the eye at x = -8 the third box is 15 ahead and 4.5 to the side, well inside a frustum
    // with tangent 1, so only the narrowing at the door can reject it.
    const AABB boxes[] = {AABB(Vector3f(7, 1, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)),    // in B, behind the door
                          AABB(Vector3f(-4, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)),      // in A, in front of the camera
                          AABB(Vector3f(7, 1, 4.5f), Vector3f(0.4f, 0.4f, 0.4f))};  // in B, outside what the door frames
    for (bool open : {true, false})
    {
        backEnd.SetPortalState(database, portalBits.data(), 0, open);
        OcclusionQueryResult* result = nullptr;
        const std::vector<int32_t> visible = Query(planes, kEyeInA, 1, &result);
        EXPECT_EQ(visible, open ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << "open " << open;
        std::vector<int32_t> indices{0, 1, 2};
        int32_t count = 3;
        // Surviving indices are compacted to the front of the same array in their old order, and
        // count drops to match, hence the resize before comparing.
        backEnd.CullBoundsIndices(boxes, backEnd.GetOcclusionBuffer(result), indices.data(), count);
        indices.resize(size_t(count));
        EXPECT_EQ(indices, open ? std::vector<int32_t>({0, 1}) : std::vector<int32_t>({1})) << "open " << open;

        // Culling-group spheres: the mask is ORed in when seen, cleared when hidden only on request.
        const float spheres[] = {7, 1, 0.5f, 0.5f, -4, 1, 0, 0.5f};
        // Bit 0 stands for state that is not this query's: it must survive both calls, which may
        // touch the mask bit 0x80 alone. The first sphere is behind the door, the second in front
        // of the camera.
        uint8_t states[2] = {0x81, 0x01};
        backEnd.CullSpheres(spheres, backEnd.GetOcclusionBuffer(result), 0, 2, states, 0x80, false);
        // With the door closed this sphere is hidden, yet its bit stays set because clearing was
        // not requested.
        EXPECT_EQ(states[0], 0x81);
        EXPECT_EQ(states[1], 0x81);
        backEnd.CullSpheres(spheres, backEnd.GetOcclusionBuffer(result), 0, 2, states, 0x80, true);
        EXPECT_EQ(states[0], open ? 0x81 : 0x01);
        backEnd.DestroyQueryResult(result, false, kMemTempJobAlloc);
    }
    int32_t none = 0;
    // With a count of zero, neither the null occlusion buffer nor the null index array may be a
    // problem.
    backEnd.CullBoundsIndices(boxes, nullptr, nullptr, none);
    EXPECT_EQ(none, 0);
}

namespace
{
// The casters of `bounds` that the state keeps, list `list`, nodes [start, start + count) and the
// share `job` of `jobCount`.
std::vector<int32_t> KeptCasters(OcclusionCullingBackEnd& backEnd, ShadowCullingState* state, const std::vector<AABB>& bounds, int32_t list = 1,
                                 int32_t start = 0, int32_t count = -1, int32_t job = 0, int32_t jobCount = 1)
{
    OcclusionQueryParameters parameters;
    parameters.listBounds[list] = bounds.data();
    // Slots start at -1, so a kept count larger than what was really written shows up as -1 in the
    // answer.
    std::vector<int32_t> output(bounds.size(), -1);
    const OcclusionShadowCasterJobData data = {&parameters, state, list, output.data()};
    OcclusionJobRange range;
    range.start = start;
    // A negative count stands for the full length of bounds, which fits a start of 0; give an
    // explicit count with any other start.
    range.count = count < 0 ? int64_t(bounds.size()) : count;
    range.jobCount = jobCount;
    const int32_t kept = backEnd.CullShadowCasters(data, range, job);
    // Kept indices are packed from the range's start, even for a later job of the static list.
    // Each call has its own output, so jobs do not overwrite each other here.
    return std::vector<int32_t>(output.begin() + start, output.begin() + start + kept);
}

// Six floats a box: minimum, then maximum corner.
std::vector<float> Corners(const std::vector<AABB>& boxes)
{
    std::vector<float> corners;
    for (const AABB& box : boxes)
    {
        const Vector3f low = box.m_Center - box.m_Extent, high = box.m_Center + box.m_Extent;
        corners.insert(corners.end(), {low.x, low.y, low.z, high.x, high.y, high.z});
    }
    return corners;
}
} // namespace

TEST_F(PVSQueryTest, ShadowCastersAreKeptOnlyWhenTheirShadowCanReachAReceiver)
{
    // A slab with its top at y = 0, reaching 1 either way in x and z. The casters below extend
    // 0.25 from their centres.
    const AABB floor(Vector3f(0, -0.05f, 0), Vector3f(1, 0.05f, 1));
    const Vector3f small(0.25f, 0.25f, 0.25f);
    struct Case
    {
        const char* what;
        Vector3f direction;
        Vector3f caster;
        bool kept;
    };
    // This is 1 / sqrt(2), so the slanted light moves one unit sideways per unit of fall: from
    // (-2, 2) it reaches the floor's top at x = 0, from (2, 2) at x = 4, beyond the floor's edge
    // at 1.
    const float d = 0.70710678f;
    const Case cases[] = {
        {"straight above the floor", Vector3f(0, -1, 0), Vector3f(0, 2, 0), true},
        {"above, beside the floor", Vector3f(0, -1, 0), Vector3f(3, 2, 0), false},
        {"below the floor: the light leads away from it", Vector3f(0, -1, 0), Vector3f(0, -2, 0), false},
        {"on the floor itself", Vector3f(0, -1, 0), Vector3f(0.5f, 0, 0), true},
        {"off to the side, light slanting towards the floor", Vector3f(d, -d, 0), Vector3f(-2, 2, 0), true},
        {"off to the side, light slanting away", Vector3f(d, -d, 0), Vector3f(2, 2, 0), false},
        {"level with the floor, light along it", Vector3f(1, 0, 0), Vector3f(-5, -0.05f, 0), true},
        {"above the floor, light along it", Vector3f(1, 0, 0), Vector3f(-5, 2, 0), false},
    };
    ShadowCullingState* state = backEnd.CreateShadowCullingState();
    const std::vector<float> receivers = Corners({floor});
    for (const Case& c : cases)
    {
        const float direction[3] = {c.direction.x, c.direction.y, c.direction.z};
        // The same state is prepared again for each case, so nothing from an earlier light or
        // receiver may linger.
        backEnd.PrepareShadowCullingState(state, nullptr, OcclusionQueryParameters(), direction, receivers.data(), 1);
        EXPECT_EQ(KeptCasters(backEnd, state, {AABB(c.caster, small)}).size(), c.kept ? 1u : 0u) << c.what;
    }

    // Over the floor stand casters 0 and 2; casters 1 and 3 are beside it. The expected index
    // lists below follow from that.
    const std::vector<AABB> casters = {AABB(Vector3f(0, 2, 0), small), AABB(Vector3f(3, 2, 0), small), AABB(Vector3f(0.5f, 2, 0.5f), small),
                                       AABB(Vector3f(9, 2, 9), small)};
    const float down[3] = {0, -1, 0};
    // Nothing seen: no shadow is seen either.
    backEnd.PrepareShadowCullingState(state, nullptr, OcclusionQueryParameters(), down, nullptr, 0);
    EXPECT_TRUE(KeptCasters(backEnd, state, casters).empty());
    // More receivers than the state holds: the ones past its room still keep their casters.
    std::vector<AABB> many(kShadowReceiverCapacity, AABB(Vector3f(20, 0, 20), Vector3f(0.1f, 0.1f, 0.1f)));
    many.push_back(AABB(Vector3f(9, 0, 9), Vector3f(0.5f, 0.1f, 0.5f)));
    const std::vector<float> manyCorners = Corners(many);
    backEnd.PrepareShadowCullingState(state, nullptr, OcclusionQueryParameters(), down, manyCorners.data(), int32_t(many.size()));
    EXPECT_EQ(KeptCasters(backEnd, state, casters), std::vector<int32_t>({3}));
    // The static list is split by job; other lists are culled whole from the range's start.
    backEnd.PrepareShadowCullingState(state, nullptr, OcclusionQueryParameters(), down, receivers.data(), 1);
    // Two jobs over four casters take contiguous halves, 0 to 1 and 2 to 3, so each keeps one. An
    // interleaved split would give job 0 both.
    EXPECT_EQ(KeptCasters(backEnd, state, casters, 0, 0, 4, 0, 2), std::vector<int32_t>({0}));
    EXPECT_EQ(KeptCasters(backEnd, state, casters, 0, 0, 4, 1, 2), std::vector<int32_t>({2}));
    // The range covers casters 1 to 3, and the answer is an index into the whole list, not one
    // relative to the start.
    EXPECT_EQ(KeptCasters(backEnd, state, casters, 1, 1, 3), std::vector<int32_t>({2}));
    // A light without a direction, or a state never prepared, rules nothing out.
    const float none[3] = {0, 0, 0};
    backEnd.PrepareShadowCullingState(state, nullptr, OcclusionQueryParameters(), none, receivers.data(), 1);
    // Unlike the empty receiver list above, which drops every caster, a missing direction keeps
    // them all: with nothing known about the light, culling could lose a visible shadow.
    EXPECT_EQ(KeptCasters(backEnd, state, casters).size(), casters.size());
    backEnd.DestroyShadowCullingState(state);
    ShadowCullingState* fresh = backEnd.CreateShadowCullingState();
    EXPECT_EQ(KeptCasters(backEnd, fresh, casters).size(), casters.size());
    backEnd.DestroyShadowCullingState(fresh);
}

TEST_F(PVSQueryTest, ACameraOutsideEveryCellCannotBeServed)
{
    Load(pvstest::TwoRoomsAndADoor());
    // The rooms' camera position elsewhere is x = -8; at x = -30 no cell contains the eye, and
    // Query answers its -1 marker.
    const Vector3f outside(-30, 1.5f, 0);
    LogCapture log;
    EXPECT_EQ(Query(Frustum(outside, kTowardsDoor, kUp, 1.0f), outside, 1), std::vector<int32_t>{-1});
    EXPECT_TRUE(log.Entries().empty()) << "no data for this camera is not a failure";
}

TEST_F(PVSQueryTest, SixJobsMergeToWhatOneJobSees)
{
    Load(pvstest::City(6, 10));
    const Vector3f eye(50, 1.7f, 50);
    const std::vector<Plane> planes = Frustum(eye, Normalize(Vector3f(1, 0, 0.3f)), kUp, 0.8f);
    const std::vector<int32_t> one = Query(planes, eye, 1);
    const std::vector<int32_t> six = Query(planes, eye, 6);
    EXPECT_EQ(one, six);
    // Two refused queries would also compare equal, so the answer has to be shown to be a real
    // one.
    ASSERT_NE(one, std::vector<int32_t>{-1});
    EXPECT_FALSE(one.empty());
    EXPECT_LT(one.size(), size_t(backEnd.GetStaticObjectCount(database)) / 2) << "the streets hide most blocks";
}

TEST_F(PVSQueryTest, CombiningKeepsTheFirstResultsEntriesThenNewOnesOnce)
{
    Load(pvstest::City(3, 3));
    std::vector<int32_t> buffer(9);
    OcclusionQueryResult* results[2] = {backEnd.CreateQueryResult(database, buffer.data(), kMemTempJobAlloc),
                                        backEnd.CreateQueryResult(database, nullptr, kMemTempJobAlloc)};
    // The lists are filled by hand and no query runs, which fixes both the duplicate and the order
    // the merge meets them in.
    results[0]->objects->indices[0] = 3;
    results[0]->objects->indices[1] = 5;
    results[0]->objects->size = 2;
    results[1]->objects->indices[0] = 5;
    results[1]->objects->indices[1] = 7;
    results[1]->objects->size = 2;
    OcclusionCullingOutput output;
    output.staticVisible = OcclusionIndexList{buffer.data(), 9, 0};
    backEnd.CombineQueryResults(output, database, results, 1);
    EXPECT_EQ(output.staticVisible.size, 2) << "one result only sets the count";
    // Entry 5 is already present and is dropped, then 7 is appended: {3, 5} and {5, 7} become {3,
    // 5, 7}. The first result shares its buffer with the output, so its own size must grow to 3 as
    // well.
    backEnd.CombineQueryResults(output, database, results, 2);
    EXPECT_EQ(std::vector<int32_t>(buffer.begin(), buffer.begin() + output.staticVisible.size), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(results[0]->objects->size, 3);
    backEnd.DestroyQueryResult(results[1], true, kMemTempJobAlloc);
    backEnd.DestroyQueryResult(results[0], false, kMemTempJobAlloc);
}

TEST_F(PVSQueryTest, PortalBitsAreWordsOfThirtyTwoAndBadIndicesAreRefused)
{
    Load(pvstest::City(5, 1));
    const int32_t portals = int32_t(ToRuntime(database)->GetPortalCount());
    ASSERT_EQ(portals, 40);
    // Load leaves all bits set; clearing them makes the bits set next stand out.
    std::fill(portalBits.begin(), portalBits.end(), 0u);
    backEnd.SetPortalState(database, portalBits.data(), 32, true);
    backEnd.SetPortalState(database, portalBits.data(), portals - 1, true);
    EXPECT_EQ(portalBits[0], 0u);
    // Portal 32 is bit 0 of word 1, and portal 39 is bit 7 of the same word.
    EXPECT_EQ(portalBits[1], 1u | (1u << 7));
    // Index 40 is one past the end, yet its bit would fall in word 1, inside the buffer, so the
    // unchanged word checked after the loop would reveal a stray write.
    for (int32_t bad : {portals, -1})
    {
        LogCapture log;
        backEnd.SetPortalState(database, portalBits.data(), bad, true);
        EXPECT_EQ(log.Count("Invalid portal index"), 1u);
    }
    EXPECT_EQ(portalBits[1], 1u | (1u << 7)) << "refused indices change nothing";
    backEnd.SetPortalState(database, portalBits.data(), 32, false);
    EXPECT_EQ(portalBits[1], 1u << 7);
    LogCapture quiet;
    // A null database or null bits is ignored without a message, even with an index as large as
    // 1000.
    backEnd.SetPortalState(nullptr, portalBits.data(), 1000, true);
    backEnd.SetPortalState(database, nullptr, 3, true);
    EXPECT_TRUE(quiet.Entries().empty());
}

namespace
{
// The brute-force reference: every simple path of open portals from the camera's cell, each
// portal met by the intersection of the camera frustum and every edge pyramid along the path.
// It is kept slightly tighter than the query (portals and boxes shrunk a little), so rounding
// can only make it see less.
struct Reference
{
    // Scene and open flags are held by reference, so both must outlive the walk. Flag p belongs to
    // portal p.
    const pvstest::PVSScene& scene;
    const std::vector<bool>& open;
    Vector3f eye;
    std::vector<bool> seen;
    // For every cell, one plane list per path that reached it. A box counts as seen when any
    // single list meets it; lists from different paths are never combined.
    std::vector<std::vector<std::vector<Plane>>> cellFrusta;

    static Vector3f V(const float* p) { return Vector3f(p[0], p[1], p[2]); }

    // The path must already hold the starting cell, or the walk could return to it. It is shared
    // by the whole recursion, while planes are copied so that narrowing one branch leaves its
    // siblings alone.
    void Walk(uint32_t cell, std::vector<Plane> planes, std::vector<uint32_t>& path)
    {
        cellFrusta[cell].push_back(planes);
        // A guard on depth. The random scenes have at most 4 * 4 = 16 cells and a path never
        // repeats a cell, so they do not reach it.
        if (path.size() >= 30)
            return;
        for (uint32_t p = 0; p < scene.portals.size(); ++p)
        {
            const pvstest::ScenePortal& portal = scene.portals[p];
            if (!open[p] || (portal.cells[0] != cell && portal.cells[1] != cell))
                continue;
            const uint32_t next = portal.cells[0] == cell ? portal.cells[1] : portal.cells[0];
            // Only cells on the current path are barred; another path may enter the same cell and
            // add its own frustum.
            if (std::find(path.begin(), path.end(), next) != path.end())
                continue;
            Vector3f corners[4], centre(0, 0, 0);
            for (int c = 0; c < 4; ++c)
                centre = centre + V(portal.corners[c]) * 0.25f;
            // Each corner moves 1 percent of the way towards the centre, which is the mean of the
            // four corners.
            for (int c = 0; c < 4; ++c)
                corners[c] = centre + (V(portal.corners[c]) - centre) * 0.99f;
            bool meets = true;
            for (const Plane& plane : planes)
            {
                int behind = 0;
                for (const Vector3f& c : corners)
                    behind += plane.GetDistanceToPoint(c) < 0.0f;
                // A portal is rejected only when all four corners lie behind the same plane.
                // Corners behind different planes still count as a meeting.
                meets &= behind < 4;
            }
            if (!meets)
                continue;
            std::vector<Plane> narrowed = planes;
            for (int c = 0; c < 4; ++c)
            {
                // The plane through the eye and one portal edge; the mask wraps corner 3 back to
                // corner 0.
                Vector3f n = Cross(corners[c] - eye, corners[(c + 1) & 3] - eye);
                // An eye in line with the edge spans no plane, and normalizing the near-zero
                // normal would give a meaningless one, so that edge adds no limit.
                if (Magnitude(n) < 1e-4f)
                    continue;
                n = Normalize(n);
                // Corner winding looks reversed from the portal's other side, so the normal is
                // turned towards the portal's centre instead of relying on the order.
                if (Dot(n, centre - eye) < 0.0f)
                    n = n * -1.0f;
                narrowed.push_back(Plane(n, -Dot(n, eye)));
            }
            path.push_back(next);
            Walk(next, narrowed, path);
            path.pop_back();
        }
    }

    bool Sees(const pvstest::Box& box) const
    {
        // A box can straddle several cells, and being seen through any one of them is enough.
        for (size_t c = 0; c < scene.cells.size(); ++c)
        {
            const pvstest::Box& cell = scene.cells[c];
            bool touches = true;
            for (int a = 0; a < 3; ++a)
                touches &= box.min[a] < cell.max[a] - 1e-3f && box.max[a] > cell.min[a] + 1e-3f;
            if (!touches)
                continue;
            const Vector3f centre((box.min[0] + box.max[0]) * 0.5f, (box.min[1] + box.max[1]) * 0.5f, (box.min[2] + box.max[2]) * 0.5f);
            // Half-extents shrink by 0.001 and are clamped at zero, so a very thin box becomes
            // flat rather than inverted.
            const Vector3f extent(std::max(0.0f, (box.max[0] - box.min[0]) * 0.5f - 1e-3f), std::max(0.0f, (box.max[1] - box.min[1]) * 0.5f - 1e-3f),
                                  std::max(0.0f, (box.max[2] - box.min[2]) * 0.5f - 1e-3f));
            for (const std::vector<Plane>& planes : cellFrusta[c])
            {
                if (IntersectAABBPlaneList(AABB(centre, extent), planes.data(), int32_t(planes.size())))
                    return true;
            }
        }
        return false;
    }
};

// Adds one open flag for every portal it creates, so the caller passes an empty vector and the two
// lists stay index for index alike.
pvstest::PVSScene RandomScene(std::mt19937& random, std::vector<bool>& open)
{
    std::uniform_int_distribution<int> sideDist(1, 4);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int nx = sideDist(random), nz = sideDist(random);
    const float size = 10.0f, height = 5.0f;
    pvstest::PVSScene scene;
    for (int j = 0; j < nz; ++j)
    {
        // Cells go in row by row, which makes cell (i, j) number j * nx + i; the portal loop
        // relies on this for its neighbours c + 1 and c + nx.
        for (int i = 0; i < nx; ++i)
            scene.cells.push_back(pvstest::Box{{i * size, 0, j * size}, {(i + 1) * size, height, (j + 1) * size}});
    }
    for (int j = 0; j < nz; ++j)
    {
        for (int i = 0; i < nx; ++i)
        {
            const uint32_t c = uint32_t(j * nx + i);
            for (int axis = 0; axis < 2; ++axis)
            {
                // Border sides are ruled out before a number is drawn, so reordering these tests
                // would shift the random sequence and change every later scene. One inner side in
                // five gets no portal.
                if ((axis == 0 && i + 1 >= nx) || (axis == 1 && j + 1 >= nz) || unit(random) < 0.2f)
                    continue;
                const float w = 1.0f + unit(random) * 5.0f, h = 1.0f + unit(random) * 3.0f;
                // Subtracting the opening's own size keeps it within the wall: a width of 6 can
                // start at most 4 along a side of 10.
                const float along = unit(random) * (size - w), y0 = unit(random) * (height - h);
                pvstest::ScenePortal portal{};
                if (axis == 0)
                {
                    const float x = (i + 1) * size, z0 = j * size + along;
                    portal = pvstest::ScenePortal{{c, c + 1}, {{x, y0, z0}, {x, y0 + h, z0}, {x, y0 + h, z0 + w}, {x, y0, z0 + w}}, 0};
                }
                else
                {
                    const float z = (j + 1) * size, x0 = i * size + along;
                    portal = pvstest::ScenePortal{{c, c + uint32_t(nx)}, {{x0, y0, z}, {x0 + w, y0, z}, {x0 + w, y0 + h, z}, {x0, y0 + h, z}}, 0};
                }
                scene.portals.push_back(portal);
                open.push_back(unit(random) < 0.75f);
            }
        }
    }
    for (int k = 0; k < 40; ++k)
    {
        // Edges are at most 1 long and positions stop 1 short of the far side, so boxes stay
        // inside the grid but may cross from cell to cell.
        const float x = unit(random) * (nx * size - 1.0f), y = unit(random) * (height - 1.0f), z = unit(random) * (nz * size - 1.0f);
        const float e = 0.2f + unit(random) * 0.8f;
        scene.objects.push_back(pvstest::SceneObject{pvstest::Box{{x, y, z}, {x + e, y + e, z + e}}, uint32_t(k)});
    }
    return scene;
}
} // namespace

TEST_F(PVSQueryTest, NothingTheBruteForceWalkSeesIsCulledOverSeededScenes)
{
    // A fixed seed, so the trial number in a failure message leads back to the same scene on the
    // same build.
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int boxesSeen = 0, boxesCulled = 0;
    for (int trial = 0; trial < 200; ++trial)
    {
        std::vector<bool> open;
        const pvstest::PVSScene scene = RandomScene(random, open);
        Load(scene);
        for (size_t p = 0; p < open.size(); ++p)
            backEnd.SetPortalState(database, portalBits.data(), int32_t(p), open[p]);
        const uint32_t startCell = uint32_t(random() % scene.cells.size());
        const pvstest::Box& cell = scene.cells[startCell];
        // The eye keeps 0.5 from every wall of its 10 by 5 by 10 cell, so it lies clearly in
        // startCell and the query has to serve it.
        const Vector3f eye(cell.min[0] + 0.5f + unit(random) * 9.0f, 0.5f + unit(random) * 4.0f, cell.min[2] + 0.5f + unit(random) * 9.0f);
        const float angle = unit(random) * 6.2831853f;
        const std::vector<Plane> planes = Frustum(eye, Vector3f(std::cos(angle), 0, std::sin(angle)), kUp, 0.5f + unit(random));

        OcclusionQueryResult* result = nullptr;
        // Trials cycle through one, two and three jobs, so merging is tested against the reference
        // too.
        const std::vector<int32_t> visible = Query(planes, eye, 1 + trial % 3, &result);
        ASSERT_NE(visible, std::vector<int32_t>{-1}) << "trial " << trial;
        Reference reference{scene, open, eye, {}, std::vector<std::vector<std::vector<Plane>>>(scene.cells.size())};
        std::vector<uint32_t> path{startCell};
        reference.Walk(startCell, planes, path);
        for (size_t k = 0; k < scene.objects.size(); ++k)
        {
            const pvstest::Box& box = scene.objects[k].box;
            const bool queried = std::binary_search(visible.begin(), visible.end(), int32_t(k));
            // Asks the kept result's buffer directly; the merged object list must agree with it
            // box by box, in both directions.
            const bool bufferSees = pvs::IsBoxVisible(backEnd.GetOcclusionBuffer(result)->data, box.min, box.max);
            EXPECT_EQ(queried, bufferSees) << "trial " << trial << " box " << k;
            if (reference.Sees(box))
            {
                ++boxesSeen;
                // The check runs one way: the query may keep a box the slightly tighter reference
                // misses, but must not drop one it sees.
                EXPECT_TRUE(queried) << "trial " << trial << " box " << k << " is seen but culled";
            }
            else
            {
                boxesCulled += !queried;
            }
        }
        backEnd.DestroyQueryResult(result, false, kMemTempJobAlloc);
    }
    // Both counters must move, otherwise the loop could pass without ever comparing a seen box or
    // culling a hidden one.
    EXPECT_GT(boxesSeen, 0);
    EXPECT_GT(boxesCulled, 0) << "the scenes exercise culling at all";
}
