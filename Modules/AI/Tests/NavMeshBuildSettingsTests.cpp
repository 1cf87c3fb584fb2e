/*
 * Checks how navmesh build settings are validated and how they are serialized. The validation
 * tests pass settings through one helper that runs the validator twice, with and without a report,
 * so each of them also proves that asking for a report leaves the result alone. The remaining
 * tests write settings to bytes, generate a type tree from them and read them back, which pins the
 * field order, names and types that stored data depends on.
 */
#include <gtest/gtest.h>
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"

using namespace Tovan;

namespace
{
const AABB kSmallScene(Vector3f(0, 0, 0), Vector3f(10, 10, 10));

struct Validated
{
    NavMeshBuildSettings settings;
    dynamic_array<core::string> report = dynamic_array<core::string>(kMemTempAlloc);
};

Validated Validate(const NavMeshBuildSettings& given)
{
    Validated out;
    ValidateNavMeshBuildSettings(out.settings, &out.report, given, kSmallScene);
    NavMeshBuildSettings withoutReport;
    ValidateNavMeshBuildSettings(withoutReport, nullptr, given, kSmallScene);
    // Comparing bytes also works for fields that hold NaN, which would not equal themselves under
    // ==. Padding bytes, if there are any, take part in the comparison too.
    EXPECT_EQ(std::memcmp(&withoutReport, &out.settings, sizeof(withoutReport)), 0) << "the report changes nothing";
    return out;
}
}

TEST(NavMeshBuildSettings, DefaultsValidateWithAnEmptyReport)
{
    const Validated v = Validate(NavMeshBuildSettings());
    EXPECT_TRUE(v.report.empty());
    EXPECT_FLOAT_EQ(v.settings.cellSize, 0.16666667f);
    EXPECT_EQ(v.settings.tileSize, 256);
}

TEST(NavMeshBuildSettings, ClampsAndReports)
{
    NavMeshBuildSettings tile;
    tile.manualTileSize = 1;
    // One below the lower limit of 16, so the value must come back as 16 with a single message.
    tile.tileSize = 15;
    Validated v = Validate(tile);
    EXPECT_EQ(v.settings.tileSize, 16);
    ASSERT_EQ(v.report.size(), 1u);
    EXPECT_STREQ(v.report[0].c_str(), "Tile size must be in range 16 - 1024.");

    NavMeshBuildSettings slope;
    // A steep slope is reported but kept: 70 stays 70, unlike the tile size above, which is
    // changed.
    slope.agentSlope = 70.0f;
    v = Validate(slope);
    EXPECT_EQ(v.settings.agentSlope, 70.0f);
    ASSERT_GE(v.report.size(), 1u);
    EXPECT_STREQ(v.report[0].c_str(), "The maximum slope should be set to less than 60.0 degrees to prevent NavMesh build artifacts on slopes.");

    NavMeshBuildSettings radius;
    // The radius is raised to 0.05 and the cell size follows the raised value, not the given one:
    // 0.05 / 3 = 0.0166667.
    radius.agentRadius = 0.01f;
    v = Validate(radius);
    EXPECT_EQ(v.settings.agentRadius, 0.05f);
    EXPECT_EQ(v.settings.cellSize, 0.016666668f);
    ASSERT_EQ(v.report.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message free.
    EXPECT_EQ(std::string(v.report[0].c_str()).rfind("The agent radius you've set is really small", 0), 0u);

    NavMeshBuildSettings climb;
    climb.agentClimb = 2.0f;
    v = Validate(climb);
    // Floats just under 2 are 2^-23 apart, so this is the largest float below the agent height of
    // 2. The message still says 2.0.
    EXPECT_EQ(v.settings.agentClimb, 2.0f - 1.1920929e-7f);
    ASSERT_GE(v.report.size(), 1u);
    EXPECT_STREQ(v.report[0].c_str(), "Step height should be less than agent height.\nClamping step height to 2.0 internally when baking.");
}

TEST(NavMeshBuildSettings, ValuesFromScriptsThatAreNotNumbersFailEveryComparison)
{
    NavMeshBuildSettings given;
    // An ordered comparison with NaN is false, so neither a "too small" nor a "too large" check
    // fires and the report stays empty.
    given.agentClimb = NAN;
    given.agentSlope = NAN;
    const Validated v = Validate(given);
    EXPECT_TRUE(v.report.empty());
}

TEST(NavMeshBuildSettings, BinaryFormIsThirteenValuesAndAnAlignedByte)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 3;
    settings.debug.m_Flags = 5;
    const dynamic_array<uint8_t> bytes = WriteBinary(settings);
    // Thirteen four-byte values fill bytes 0 to 51, the flags byte lands at 52, and alignment to
    // four bytes pads the total from 53 to 56.
    ASSERT_EQ(bytes.size(), 56u);
    int32_t id;
    std::memcpy(&id, bytes.data(), 4);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(bytes[52], 5);
}

TEST(NavMeshBuildSettings, TypeTreeNamesTheFieldsWithoutPrefixAndReadsBack)
{
    NavMeshBuildSettings stored;
    stored.agentRadius = 0.75f;
    stored.tileSize = 64;
    stored.manualTileSize = 1;
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, 0, &stored, sizeof(stored));
    generate.Transfer(stored, "Base");
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetType(), "NavMeshBuildSettings");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    struct Field
    {
        const char* name;
        const char* type;
    };
    // The order matters: the loop below steps through the root's children in parallel with this
    // table.
    const Field fields[] = {{"agentTypeID", "int"}, {"agentRadius", "float"}, {"agentHeight", "float"}, {"agentSlope", "float"},
        {"agentClimb", "float"}, {"ledgeDropHeight", "float"}, {"maxJumpAcrossDistance", "float"}, {"minRegionArea", "float"},
        {"manualCellSize", "int"}, {"cellSize", "float"}, {"manualTileSize", "int"}, {"tileSize", "int"}, {"accuratePlacement", "int"},
        {"debug", "NavMeshBuildDebugSettings"}};
    TypeTreeIterator child = root.Children();
    for (const Field& f : fields)
    {
        ASSERT_FALSE(child.IsNull()) << f.name;
        EXPECT_STREQ(child.GetName(), f.name);
        EXPECT_STREQ(child.GetType(), f.type);
        child = child.Next();
    }
    const TypeTreeIterator flags = root.FindChild("debug.m_Flags");
    ASSERT_FALSE(flags.IsNull());
    EXPECT_STREQ(flags.GetType(), "UInt8");

    NavMeshBuildSettings read;
    // The radius and tile size stored here differ from the defaults, so the fresh object can get
    // them only through the read.
    ASSERT_TRUE(SafeReadInto(stored, read, "NavMeshBuildSettings"));
    EXPECT_EQ(read.agentRadius, 0.75f);
    EXPECT_EQ(read.tileSize, 64);
    EXPECT_EQ(read.manualTileSize, 1);
}
