// The probe set asset: its stored form against the independent writer, the checks after every
// read, the edits and their notifications, the probe-set lookups, and render-node probe lighting fed
// from the current set.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbeSetValidation.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbesScripting.h"
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
using lightprobetest::ProbeFixture;
using lightprobetest::ReadProbeFixture;
using lightprobetest::WriteProbeFixture;

// The one object's bytes: from the data offset (fourth big-endian header word) to the end.
std::vector<uint8_t> ObjectBytes(const std::vector<uint8_t>& file)
{
    // The offset fills bytes 12 to 15, so a shorter file has none.
    if (file.size() < 16)
        return {};
    // The most significant byte comes first: 00 00 10 00 gives 0x1000, or 4096.
    const size_t offset = (size_t(file[12]) << 24) | (size_t(file[13]) << 16) | (size_t(file[14]) << 8) | file[15];
    // An offset past the end gives an empty result, which the caller asserts on, and not an
    // invalid iterator range.
    return offset <= file.size() ? std::vector<uint8_t>(file.begin() + long(offset), file.end()) : std::vector<uint8_t>();
}

// Kept outside the fixture because the callback is a plain function without access to the test
// object. SetUp zeroes it, and tests zero it again right before the step they measure.
int s_ChangeCount = 0;
void CountChange() { ++s_ChangeCount; }

// Counts change notifications and owns every object a test makes, so tests can leave early on a
// failed assertion without cleaning up.
class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        s_ChangeCount = 0;
        GetGlobalCallbacks().didChangeLightProbes.Register(&CountChange);
    }
    void TearDown() override
    {
        // The listener goes first, so nothing done during the clean-up is counted.
        GetGlobalCallbacks().didChangeLightProbes.Unregister(&CountChange);
        // The current set is withdrawn before the objects are destroyed, so that it never points
        // at a destroyed one.
        lightprobetest::UseAsCurrentLightProbes(nullptr);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    LightProbes* NewProbes()
    {
        LightProbes* probes = NewObject<LightProbes>();
        m_Objects.push_back(probes);
        return probes;
    }
    // A set read from the fixture's file; `throughTree` tells which reader took it.
    LightProbes* ReadFixture(const ProbeFixture& fixture, bool* throughTree = nullptr)
    {
        LightProbes* probes = ReadProbeFixture(fixture, throughTree);
        m_Objects.push_back(probes);
        return probes;
    }
    // Everything in here is destroyed by TearDown; a test must not destroy these objects itself.
    std::vector<Object*> m_Objects;
};

// The label names the failing case in loops over probes. A tolerance of 0 asks for equal values.
void ExpectSameCoefficients(const SphericalHarmonicsL2& got, const SphericalHarmonicsL2& expected, float tolerance, const std::string& label)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(got.sh[i], expected.sh[i], tolerance) << label << " coefficient " << i;
}
}

// Pins the names and types of the stored fields. Files of another class version are read through
// their stored tree, so a changed name or type would matter there.
TEST_F(LightProbesTest, StoredFieldDescriptions)
{
    TypeTree tree;
    GenerateObjectTypeTree(*NewProbes(), tree);
    TypeTreeIterator sh = tree.Root().FindChild("m_BakedCoefficients").ArrayElement();
    ASSERT_FALSE(sh.IsNull());
    EXPECT_STREQ(sh.GetType(), "SphericalHarmonicsL2");
    ASSERT_EQ(sh.ChildCount(), 27u);
    TypeTreeIterator child = sh.Children();
    // Ten steps from the first child reach index 10.
    for (int i = 0; i < 10; ++i)
        child = child.Next();
    EXPECT_STREQ(child.GetName(), "sh[10]");
    // Indices below 10 are padded with a space, which belongs to the field name.
    EXPECT_STREQ(sh.Children().GetName(), "sh[ 0]");

    TypeTreeIterator occlusion = tree.Root().FindChild("m_BakedLightOcclusion").ArrayElement();
    ASSERT_FALSE(occlusion.IsNull());
    EXPECT_STREQ(occlusion.FindChild("m_OcclusionMaskChannel").GetType(), "staticvector");
    EXPECT_STREQ(occlusion.FindChild("m_OcclusionMaskChannel").ArrayElement().GetType(), "SInt8");
    TypeTreeIterator cell = tree.Root().FindChild("m_Data.m_Tetrahedralization.m_Tetrahedra").ArrayElement();
    ASSERT_FALSE(cell.IsNull());
    // The second matrix child is row 0, column 1, which shows that the elements are described row
    // by row.
    EXPECT_STREQ(cell.FindChild("matrix").Children().Next().GetName(), "e01");
    EXPECT_STREQ(tree.Root().FindChild("m_Data.m_NonTetrahedralizedProbeSetIndexMap").GetType(), "map");
}

TEST_F(LightProbesTest, PythonWrittenSetRoundTripsByteForByte)
{
    // The matrix is filled with a running sequence, so that a swap of rows and columns cannot go
    // unnoticed.
    const ProbeFixture fixture = WriteProbeFixture({"--matrix-sequence", "1"});
    const std::vector<uint8_t> stored = ObjectBytes(fixture.file);
    ASSERT_FALSE(stored.empty());
    LightProbes* probes = ReadFixture(fixture);
    ASSERT_EQ(probes->GetCount(), 4);
    // Four probes form one inner cell, and each of its four faces has an outer cell: 1 + 4 = 5.
    EXPECT_EQ(probes->GetCellCount(), 5);
    EXPECT_STREQ(probes->GetName(), "Probes");

    // Stored row by row, kept column by column.
    const Matrix3x4f& m = probes->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix;
    // The stored rows start with 1, 5 and 9 and end with 4, 8 and 12. Column 0 therefore comes
    // first in memory as 1, 5, 9, and Get(row, 3) gives the row ends.
    EXPECT_EQ(m.m_Data[0], 1.0f);
    EXPECT_EQ(m.m_Data[1], 5.0f);
    EXPECT_EQ(m.m_Data[2], 9.0f);
    EXPECT_EQ(m.Get(0, 3), 4.0f);
    EXPECT_EQ(m.Get(1, 3), 8.0f);
    EXPECT_EQ(m.Get(2, 3), 12.0f);
    EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Hash.bytes[15], 16);
    // The fixture gives coefficient i of probe p the value 100 * p + i, so the last one of probe 1
    // is 126.
    EXPECT_EQ(probes->GetBakedCoefficients()[1].sh[26], 126.0f);
    EXPECT_EQ(probes->GetBakedLightOcclusion()[2].channels[0], 2);

    dynamic_array<uint8_t> written;
    WriteObjectToByteArray(*probes, written, 0);
    // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(written.size(), stored.size());
    EXPECT_EQ(memcmp(written.data(), stored.data(), stored.size()), 0);
}

TEST_F(LightProbesTest, BigEndianFilesReadOnBothRoads)
{
    // Both class versions are read, so that byte swapping is checked with and without the stored
    // tree. Five occlusion entries also leave one to skip in every array.
    for (const char* version : {"1", "2"})
    {
        LightProbes* probes = ReadFixture(WriteProbeFixture({"--big-endian", "1", "--class-version", version, "--occlusion-entries", "5"}));
        ASSERT_EQ(probes->GetCount(), 4) << version;
        EXPECT_EQ(probes->GetData().m_Positions[1], Vector3f(2, 0, 0)) << version;
        // A fourth index of -1 marks an outer cell, which has only three probes.
        EXPECT_EQ(probes->GetData().m_Tetrahedralization.m_Tetrahedra[2].indices[3], -1) << version;
        // 100 * 3 + 10, by the fixture's numbering of the coefficients.
        EXPECT_EQ(probes->GetBakedCoefficients()[3].sh[10], 310.0f) << version;
        EXPECT_EQ(probes->GetBakedLightOcclusion()[3].occlusionIDs[0], 3) << version;
        EXPECT_EQ(probes->GetBakedLightOcclusion()[3].channels[2], 1) << version;
        EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Size, 4) << version;
    }
}

TEST_F(LightProbesTest, ReadsAndWritesNotifyTheProbeListeners)
{
    LightProbes* probes = ReadFixture(WriteProbeFixture());
    // A load may notify more than once, so only a lower bound is checked; the write below must
    // notify exactly once.
    EXPECT_GE(s_ChangeCount, 1);
    s_ChangeCount = 0;
    dynamic_array<uint8_t> written;
    WriteObjectToByteArray(*probes, written, 0);
    // Writing changes nothing in the set, yet it notifies, because the end of a transfer does so
    // in either direction.
    EXPECT_EQ(s_ChangeCount, 1);
}

// Stored occlusion arrays longer than four keep four entries, on the plain road (the stored
// layout equals the class's) and through the stored tree (another class version); the records
// after them still read right.
TEST_F(LightProbesTest, OcclusionBeyondFourEntriesIsReadPast)
{
    for (const char* version : {"1", "2"})
    {
        bool throughTree = false;
        LightProbes* probes = ReadFixture(WriteProbeFixture({"--occlusion-entries", "6", "--class-version", version}), &throughTree);
        // Makes sure that the two versions really take different readers; otherwise the loop could
        // test one of them twice.
        EXPECT_EQ(throughTree, std::string(version) == "2");
        // This 4 is the number of probes, one record each; the limit of four entries is checked
        // inside the records.
        ASSERT_EQ(probes->GetBakedLightOcclusion().size(), 4u) << version;
        for (int probe = 0; probe < 4; ++probe)
        {
            const LightProbeOcclusion& entry = probes->GetBakedLightOcclusion()[size_t(probe)];
            EXPECT_EQ(entry.occlusionIDs[0], probe) << version;
            EXPECT_EQ(entry.occlusionIDs[3], 7) << version;
            // Steps of an eighth are exact in a float: probe 2 has 0.5 + 0.25 = 0.75.
            EXPECT_FLOAT_EQ(entry.occlusion[0], 0.5f + 0.125f * float(probe)) << version;
            EXPECT_EQ(entry.channels[3], 3) << version;
        }
    }
    // The opposite case: two entries are stored, so indices 0 and 1 come from the data and indices
    // 2 and 3 must be filled in.
    LightProbes* shorter = ReadFixture(WriteProbeFixture({"--occlusion-entries", "2"}));
    ASSERT_EQ(shorter->GetBakedLightOcclusion().size(), 4u);
    const LightProbeOcclusion& entry = shorter->GetBakedLightOcclusion()[1];
    EXPECT_EQ(entry.occlusionIDs[1], -1);
    EXPECT_EQ(entry.occlusionIDs[2], -1) << "entries the data lacks mean no light";
    // A missing occlusion is 1, unoccluded, and not 0, which would mean full shadow.
    EXPECT_EQ(entry.occlusion[3], 1.0f);
    EXPECT_EQ(entry.channels[2], -1);
}

TEST_F(LightProbesTest, DamagedSetsLoadEmptyWithOneError)
{
    for (const char* damage : {"neighbor99", "probe7of5", "occlusion6"})
    {
        const ProbeFixture fixture = WriteProbeFixture({"--damage", damage});
        // Starts after the fixture is written, so the count covers the read alone.
        LogCapture log;
        LightProbes* probes = ReadFixture(fixture);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << damage << "\n" << log.All();
        EXPECT_TRUE(log.Contains("is used without probes")) << damage;
        // One damaged part must empty all of them, since cells index the probes and the other
        // arrays run parallel to these.
        EXPECT_EQ(probes->GetCount(), 0) << damage;
        EXPECT_EQ(probes->GetCellCount(), 0) << damage;
        EXPECT_TRUE(probes->GetBakedCoefficients().empty()) << damage;
        EXPECT_TRUE(probes->GetBakedLightOcclusion().empty()) << damage;
        // The corners are derived from the cells, so they must be emptied along with them.
        EXPECT_TRUE(probes->GetCellCorners().empty()) << damage;
    }
}

TEST(LightProbeSetValidation, EachDamageIsFound)
{
    // One way to damage a sound set: an edit of the data, or array lengths that do not fit it.
    // Each row has a single fault, so the expected problem does not depend on the order of the
    // checks.
    struct Case
    {
        const char* label;
        void (*damage)(LightProbeData&);
        size_t coefficients, occlusion;
        LightProbeSetProblem expected;
    };
    // The mesh has 2 * 2 * 2 = 8 probes, so index 8 is the first invalid one, a probe set of size
    // 9 ends one past the last probe, and 7 coefficients are one too few. A length of 0 is
    // accepted as an array that is absent. The map knows a single set, number 0, so index 1 names
    // none.
    const Case cases[] = {
        {"sound", [](LightProbeData&) {}, 8, 8, LightProbeSetProblem::kNone},
        {"no per-probe arrays", [](LightProbeData&) {}, 0, 0, LightProbeSetProblem::kNone},
        {"negative probe", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[1] = -3; }, 8, 8, LightProbeSetProblem::kProbeIndexOutOfRange},
        {"outer cell probe", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra.back().indices[2] = 8; }, 8, 8, LightProbeSetProblem::kProbeIndexOutOfRange},
        {"negative neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[2].neighbors[3] = -1; }, 8, 8, LightProbeSetProblem::kNeighborOutOfRange},
        {"rays short", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.pop_back(); }, 8, 8, LightProbeSetProblem::kHullRayCount},
        {"outer cells without rays", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.clear(); }, 8, 8, LightProbeSetProblem::kHullRayCount},
        {"coefficients short", [](LightProbeData&) {}, 7, 8, LightProbeSetProblem::kCoefficientCount},
        {"occlusion long", [](LightProbeData&) {}, 8, 9, LightProbeSetProblem::kOcclusionCount},
        {"probe set past the end", [](LightProbeData& d) { d.m_ProbeSets[0].m_Size = 9; }, 8, 8, LightProbeSetProblem::kProbeSetRange},
        {"probe set negative", [](LightProbeData& d) { d.m_ProbeSets[0].m_Offset = -1; }, 8, 8, LightProbeSetProblem::kProbeSetRange},
        {"map names no set", [](LightProbeData& d) { d.m_NonTetrahedralizedProbeSetIndexMap.pairs[0].second = 1; }, 8, 8, LightProbeSetProblem::kProbeSetMapIndex},
    };
    for (const Case& c : cases)
    {
        // Built anew for every case, so that no damage carries over to the next.
        LightProbeData data(kMemDefault, kMemDefault);
        lightprobetest::BuildGridProbeMesh(2, 2, 2, data);
        ProbeSetIndex set;
        // The set covers all 8 probes, the largest range that is still valid.
        set.m_Size = 8;
        data.m_ProbeSets.push_back(set);
        data.m_NonTetrahedralizedProbeSetIndexMap.pairs.push_back({Hash128(), 0});
        // Applied last, so that a case can damage the mesh, the probe sets or the map.
        c.damage(data);
        EXPECT_EQ(ValidateLightProbeSet(data, c.coefficients, c.occlusion), c.expected) << c.label;
    }
}

TEST_F(LightProbesTest, ResetOcclusionMeansNoLightsUnoccluded)
{
    LightProbes* probes = NewProbes();
    LightProbeOcclusion entries[3];
    // Gives every field a value that differs from the reset one, so a field the reset missed would
    // show.
    memset(entries, 0x11, sizeof(entries));
    probes->SetBakedLightOcclusion(entries, 3);
    // The setter above has notified already; only the reset is to be counted.
    s_ChangeCount = 0;
    probes->ResetBakedLightOcclusion();
    EXPECT_EQ(s_ChangeCount, 1);
    // The reset rewrites the entries that are there and keeps their number.
    ASSERT_EQ(probes->GetBakedLightOcclusion().size(), 3u);
    for (const LightProbeOcclusion& entry : probes->GetBakedLightOcclusion())
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(entry.occlusionIDs[i], -1);
            EXPECT_EQ(entry.occlusion[i], 1.0f);
            EXPECT_EQ(entry.channels[i], -1);
        }
    }
}

TEST_F(LightProbesTest, BakedCoefficientEdits)
{
    LightProbes* probes = ReadFixture(WriteProbeFixture());
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 4u);
    // Five entries, so that even the count that is one too large stays inside the buffer.
    std::vector<SphericalHarmonicsL2> replacement(5, SphericalHarmonicsL2());
    // The fixture has 8 here, so 9 tells the new coefficients from the old ones.
    replacement[0].sh[8] = 9.0f;
    // One too few and one too many for the 4 probes.
    for (int32_t count : {3, 5})
    {
        s_ChangeCount = 0;
        EXPECT_EQ(AssignBakedProbesFromScript(*probes, replacement.data(), count), BakedProbesAssignment::kWrongCount) << count;
        EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[8], 8.0f) << "nothing changed";
        EXPECT_EQ(s_ChangeCount, 0);
    }
    EXPECT_EQ(AssignBakedProbesFromScript(*probes, replacement.data(), 4), BakedProbesAssignment::kAssigned);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[8], 9.0f);
    // This was 9 in the fixture; 0 shows that the whole record was replaced and not just the
    // coefficient set above.
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[9], 0.0f);
    EXPECT_EQ(s_ChangeCount, 1);
    EXPECT_STREQ(kBakedProbesCountMessage, "Coefficients array must have the same amount of elements as the probe count.");

    probes->ClearBakedCoefficients();
    // Clearing zeroes the values but keeps one entry per probe.
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 4u);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[8], 0.0f);

    LightProbes* empty = NewProbes();
    // Without probes, zero entries are the right number, so null is a valid assignment.
    EXPECT_EQ(AssignBakedProbesFromScript(*empty, nullptr, 0), BakedProbesAssignment::kAssigned);
    EXPECT_EQ(AssignBakedProbesFromScript(*empty, replacement.data(), 1), BakedProbesAssignment::kWrongCount);
}

TEST_F(LightProbesTest, RealtimeCoefficientsNeedOnePerProbe)
{
    LightProbes* probes = ReadFixture(WriteProbeFixture());
    // One entry for each of the 4 probes, against one too few in the next array.
    dynamic_array<SphericalHarmonicsL2> full(4, SphericalHarmonicsL2(), kMemDefault);
    dynamic_array<SphericalHarmonicsL2> shorter(3, SphericalHarmonicsL2(), kMemDefault);
    s_ChangeCount = 0;
    EXPECT_TRUE(probes->SetRealtimeCoefficients(&full));
    // The same address, not equal contents: the set keeps the caller's array and makes no copy.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &full);
    EXPECT_EQ(s_ChangeCount, 1);
    EXPECT_FALSE(probes->SetRealtimeCoefficients(&shorter));
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &full) << "the previous array stays";
    EXPECT_EQ(s_ChangeCount, 1) << "no notification";
    // Also needed for lifetime: the set must let go of the local array before it is destroyed at
    // the end of the test.
    EXPECT_TRUE(probes->SetRealtimeCoefficients(nullptr));
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_ChangeCount, 2);
}

TEST_F(LightProbesTest, ProbeSetLookups)
{
    LightProbes* probes = ReadFixture(WriteProbeFixture());
    Hash128 mapped;
    for (int i = 0; i < 16; ++i)
        mapped.bytes[i] = uint8_t(17 + i);
    // The key leads through the index map to probe set 0, whose range starts at 0 and holds 4
    // probes.
    const ProbeSetRange found = probes->GetProbeSetRange(mapped);
    EXPECT_EQ(found.offset, 0);
    EXPECT_EQ(found.size, 4);
    const ProbeSetRange absent = probes->GetProbeSetRange(Hash128());
    EXPECT_EQ(absent.offset, -1);
    EXPECT_EQ(absent.size, 0);
    const Vector3f* position = nullptr;
    EXPECT_TRUE(probes->GetData().GetPosition(3, &position));
    EXPECT_EQ(*position, Vector3f(0, 0, 2));
    // With 4 probes, index 4 is the first one past the end.
    EXPECT_FALSE(probes->GetData().GetPosition(4, &position));
}

// Keys order by the first 64-bit word, then the second, both unsigned.
TEST(ProbeSetHashMap, OrdersByBothWordsUnsigned)
{
    LightProbeData data(kMemDefault, kMemDefault);
    // In order these are {1, 2}, {1, 5}, {2, 0} and the one with the top bit, that is rows 2, 0, 3
    // and 1. A signed comparison would put the top bit first.
    const uint64_t words[4][2] = {{1, 5}, {0x8000000000000000ull, 0}, {1, 2}, {2, 0}};
    for (int i = 0; i < 4; ++i)
    {
        ProbeSetIndex set;
        set.m_Hash.SetWord64(0, words[i][0]);
        set.m_Hash.SetWord64(1, words[i][1]);
        // The offset tells which row an entry came from, so the expected order reads 20, 0, 30,
        // 10.
        set.m_Offset = 10 * i;
        data.m_ProbeSets.push_back(set);
    }
    ProbeSetHashMap map;
    data.BuildProbeSetHashMap(map);
    ASSERT_EQ(map.entries.size(), 4u);
    EXPECT_EQ(map.entries[0].second.m_Offset, 20);
    EXPECT_EQ(map.entries[1].second.m_Offset, 0);
    EXPECT_EQ(map.entries[2].second.m_Offset, 30);
    EXPECT_EQ(map.entries[3].second.m_Offset, 10) << "a set top bit sorts last";
    // Looks up every key, so the first, middle and last places of the sorted entries are all
    // covered.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.FindOffset(data.m_ProbeSets[size_t(i)].m_Hash), 10 * i);
    Hash128 missing;
    // {1, 3} lies between {1, 2} and {1, 5}: a lookup that compared only the first word would
    // wrongly find one of them.
    missing.SetWord64(0, 1);
    missing.SetWord64(1, 3);
    EXPECT_EQ(map.FindOffset(missing), -1);
}

TEST_F(LightProbesTest, WithoutACurrentSetProbeLightingIsAmbient)
{
    LightProbeContext context;
    InitLightProbeContext(context);
    EXPECT_EQ(context.probeSet, nullptr);
    LightProbeCoordinates coordinates = LightProbeCoordinates();
    // A hint of 0 would name a cell if there were a mesh; here it must not be followed.
    EXPECT_FALSE(InterpolateLightProbeCoordinates(context, Vector3f(1, 2, 3), 0, coordinates));
    EXPECT_EQ(coordinates.tetrahedronIndex, -1);
    // Set after the initialisation, which fills in the ambient probe itself and would overwrite
    // the value.
    context.ambientProbe.sh[0] = 0.25f;
    SphericalHarmonicsL2 lit;
    context.InterpolateSHOrAmbient(coordinates, lit);
    EXPECT_EQ(lit.sh[0], 0.25f);

    // A current set without cells is no better.
    static LightProbes* s_Empty = nullptr;
    s_Empty = NewProbes();
    lightprobetest::UseAsCurrentLightProbes(s_Empty);
    // The context captures the current set when it is initialised, so a newly chosen set needs
    // another call.
    InitLightProbeContext(context);
    EXPECT_FALSE(InterpolateLightProbeCoordinates(context, Vector3f(1, 2, 3), 0, coordinates));
    EXPECT_EQ(coordinates.tetrahedronIndex, -1);
}

// The context holds both the probe set and the render settings' ambient probe in use.
TEST_F(LightProbesTest, ContextCapturesTheProbeSetAndTheAmbientProbe)
{
    static LightProbes* s_Set = nullptr;
    s_Set = ReadFixture(WriteProbeFixture());
    lightprobetest::UseAsCurrentLightProbes(s_Set);
    RenderSettings* settings = NewObject<RenderSettings>();
    // Handed to the fixture, so that TearDown destroys the settings as well.
    m_Objects.push_back(settings);
    settings->Reset();
    // Must happen before the context is initialised, since that is when the ambient probe is
    // copied from the settings.
    SetManagerInContext(kRenderSettingsSlot, settings);
    LightProbeContext context;
    InitLightProbeContext(context);
    // The context points at the set's own data, so it can be used only while that set is alive.
    EXPECT_EQ(context.probeSet, &s_Set->GetData());
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(context.ambientProbe.sh[i], settings->GetAmbientProbeInUse().sh[i]) << i;
    // Empties the slot before TearDown destroys the settings, so that it is not left pointing at a
    // destroyed object.
    SetManagerInContext(kRenderSettingsSlot, nullptr);
}

// Through render-node probe lighting: each probe's position gives that probe's lighting, and points
// beyond the hull lie on the moved hull triangle at the ray parameter the fixture computed.
TEST_F(LightProbesTest, CurrentSetLightsRenderNodes)
{
    const ProbeFixture fixture = WriteProbeFixture();
    static LightProbes* s_Current = nullptr;
    s_Current = ReadFixture(fixture);
    lightprobetest::UseAsCurrentLightProbes(s_Current);
    LightProbeContext context;
    InitLightProbeContext(context);
    ASSERT_EQ(context.probeSet, &s_Current->GetData());
    // The fixture's one inner and four outer cells.
    EXPECT_EQ(context.tetrahedronCount, 5);
    EXPECT_EQ(context.coefficientCount, 4);

    const LightProbeData& data = s_Current->GetData();
    // A probe on the hull lies in the inner cell and in outer cells alike; from either start the
    // walk stops where the probe weighs 1.
    for (int probe = 0; probe < 4; ++probe)
    {
        // Two different starting cells must lead to the same lighting.
        for (int32_t hint : {0, 3})
        {
            LightProbeCoordinates coordinates = LightProbeCoordinates();
            ASSERT_TRUE(InterpolateLightProbeCoordinates(context, data.m_Positions[size_t(probe)], hint, coordinates));
            SphericalHarmonicsL2 lit;
            context.InterpolateSHOrAmbient(coordinates, lit);
            // Compared with a tolerance, as the weights are computed in floating point and may
            // miss 1 and 0 slightly.
            ExpectSameCoefficients(lit, s_Current->GetBakedCoefficients()[size_t(probe)], 1e-4f, "probe " + std::to_string(probe));
        }
    }

    std::istringstream lines(fixture.expectations);
    std::string word;
    int checked = 0;
    // Each line reads "outside x y z t cell", and the loop ends when no further word can be read.
    while (lines >> word)
    {
        // Any other first word would shift the numbers that follow, so the test stops there.
        ASSERT_EQ(word, "outside");
        float x, y, z, t;
        int cell;
        lines >> x >> y >> z >> t >> cell;
        const Vector3f p(x, y, z);
        LightProbeCoordinates coordinates = LightProbeCoordinates();
        // The walk starts at cell 0 and has to reach the expected outer cell on its own.
        ASSERT_TRUE(InterpolateLightProbeCoordinates(context, p, 0, coordinates));
        EXPECT_EQ(coordinates.tetrahedronIndex, cell);
        EXPECT_NEAR(coordinates.t, t, 1e-4f) << checked;
        // An outer cell has three probes, so the fourth weight has nothing to apply to.
        EXPECT_EQ(coordinates.weights.w, 0.0f);
        const Tetrahedron& outer = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
        Vector3f rebuilt(0, 0, 0);
        for (int k = 0; k < 3; ++k)
        {
            // No negative weight means that the point lies inside the moved triangle or on its
            // edge.
            EXPECT_GE(coordinates.weights[k], 0.0f);
            const size_t probe = size_t(outer.indices[k]);
            // Each corner moves t along its own hull ray, and the weighted sum of the moved
            // corners must give the point back. For example, a corner at (2, 0, 0) with ray (1, 0,
            // 0) and t = 0.5 moves to (2.5, 0, 0).
            rebuilt += (data.m_Positions[probe] + coordinates.t * data.m_Tetrahedralization.m_HullRays[probe]) * coordinates.weights[k];
        }
        EXPECT_NEAR(rebuilt.x, p.x, 1e-4f);
        EXPECT_NEAR(rebuilt.y, p.y, 1e-4f);
        EXPECT_NEAR(rebuilt.z, p.z, 1e-4f);
        ++checked;
    }
    // Without this count, an empty list of expectations would pass unnoticed.
    EXPECT_EQ(checked, 4);

    // The script query blends the same way; without a current set it answers the ambient probe,
    // here zero.
    SphericalHarmonicsL2 scripted;
    // No renderer, so the walk starts without a hint and must still find probe 2.
    GetInterpolatedLightProbe(data.m_Positions[2], nullptr, scripted);
    ExpectSameCoefficients(scripted, s_Current->GetBakedCoefficients()[2], 1e-4f, "scripted");
    lightprobetest::UseAsCurrentLightProbes(nullptr);
    // The output still holds probe 2's lighting from the query above, so the comparison also shows
    // that it is overwritten.
    GetInterpolatedLightProbe(data.m_Positions[2], nullptr, scripted);
    ExpectSameCoefficients(scripted, SphericalHarmonicsL2(), 0.0f, "no set");
}
