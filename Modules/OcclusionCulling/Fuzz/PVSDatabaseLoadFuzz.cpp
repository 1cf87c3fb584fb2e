// libFuzzer target: a stored visibility block loaded from arbitrary bytes, with its checksum
// resealed half of the time so the body's checks are reached. Whatever loads answers its counts
// and user ids and serves a query and a box test from a camera in its first cell.
#include <cstring>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

namespace
{
// Bakes the same rooms in both byte orders, then a larger scene, and cuts the first block in half
// so that short input is covered from the start.
void WriteSeeds(const char* folder)
{
    pvstest::PVSScene rooms = pvstest::TwoRoomsAndADoor();
    const std::vector<uint8_t> a = pvstest::Bake(rooms);
    fuzzsupport::WriteSeed(folder, "two-rooms", a.data(), a.size());
    rooms.otherByteOrder = true;
    const std::vector<uint8_t> b = pvstest::Bake(rooms);
    fuzzsupport::WriteSeed(folder, "two-rooms-swapped", b.data(), b.size());
    const std::vector<uint8_t> c = pvstest::Bake(pvstest::City(3, 2));
    fuzzsupport::WriteSeed(folder, "city", c.data(), c.size());
    std::vector<uint8_t> truncated(a.begin(), a.begin() + a.size() / 2);
    fuzzsupport::WriteSeed(folder, "truncated", truncated.data(), truncated.size());
}

// One back end, built at first use, serves every input, so a run pays only for loading and
// querying.
OcclusionCullingBackEnd& BackEnd()
{
    static OcclusionCullingBackEnd s_BackEnd;
    return s_BackEnd;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is const and resealing writes into it, hence the copy.
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 16 && (data[size - 1] & 1) != 0)
    {
        uint32_t recorded;
        std::memcpy(&recorded, bytes.data() + 8, 4);
        // The recorded length sets how many bytes the checksum covers. It must stay inside the
        // input, or the checksum would read past the copy.
        if (recorded >= 12 && recorded <= size && recorded % 4 == 0)
        {
            const uint32_t crc = pvs::ComputeChecksum(bytes.data(), recorded);
            std::memcpy(bytes.data() + 4, &crc, 4);
        }
    }
    OcclusionCullingBackEnd& backEnd = BackEnd();
    PVSDatabase* database = backEnd.LoadPVSDatabase(bytes.data(), bytes.size());
    if (database == nullptr)
        return 0;
    const pvs::Database& db = *ToRuntime(database);
    const int32_t objects = backEnd.GetStaticObjectCount(database);
    // The cap keeps an input with a huge object count from making one run slow.
    for (int32_t i = 0; i < objects && i < 64; ++i)
        (void)backEnd.GetStaticObjectUserID(database, i);
    if (db.GetCellCount() > 0)
    {
        const pvs::Cell& cell = db.GetCell(0);
        const Plane planes[6] = {Plane(1, 0, 0, 1e4f), Plane(-1, 0, 0, 1e4f), Plane(0, 1, 0, 1e4f), Plane(0, -1, 0, 1e4f), Plane(0, 0, 1, 1e4f), Plane(0, 0, -1, 1e4f)};
        // The extra entry keeps data() from being null when there are no objects;
        // CreateQueryResult would answer null by allocating a buffer that nobody here frees.
        std::vector<int32_t> visible(size_t(objects) + 1);
        OcclusionQueryParameters parameters;
        parameters.planes = planes;
        parameters.planeCount = 6;
        for (int a = 0; a < 3; ++a)
            parameters.cameraPosition[a] = (cell.min[a] + cell.max[a]) * 0.5f;
        parameters.database = database;
        OcclusionQueryResult* result = backEnd.CreateQueryResult(database, visible.data(), kMemTempJobAlloc);
        // False means the query was answered, so only then is the occlusion buffer worth testing a
        // box against.
        if (!backEnd.QueryPortalVisibility(result, parameters, 0, 0, 1))
        {
            const AABB box(Vector3f(parameters.cameraPosition[0], parameters.cameraPosition[1], parameters.cameraPosition[2]), Vector3f(1, 1, 1));
            int32_t index = 0, count = 1;
            backEnd.CullBoundsIndices(&box, backEnd.GetOcclusionBuffer(result), &index, count);
        }
        // The index buffer belongs to the vector above, so the result must not free it.
        backEnd.DestroyQueryResult(result, false, kMemTempJobAlloc);
    }
    backEnd.UnloadPVSDatabase(database);
    return 0;
}
