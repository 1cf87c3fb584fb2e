// The shape module's stored form with the conversions of older data, its validation and its
// animated values.
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct ShapeVersion4
{
    bool enabled = true;
    int32_t type = kBox;
    float radiusThickness = 1.0f;
    float boxX = 2.0f, boxY = 3.0f, boxZ = 4.0f;
    float m_MeshScale = 2.0f;
    // Reports the type name of the real module, so that the data is read back as an older
    // ShapeModule and not as some other type.
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(enabled);
        // A bool takes one byte, and the alignment moves the next field to a four-byte boundary.
        // Writer and reader have to agree on it, or the fields after it shift.
        transfer.Align();
        TRANSFER(type);
        TRANSFER(radiusThickness);
        TRANSFER(boxX);
        TRANSFER(boxY);
        TRANSFER(boxZ);
        TRANSFER(m_MeshScale);
    }
};

// Version 2 keeps the radius as a bare float and the random direction as a bool. Both have a
// richer form in the current module, so reading this exercises those two conversions.
struct ShapeVersion2
{
    bool enabled = true;
    int32_t type = kSphere;
    float radius = 2.5f;
    bool randomDirection = true;
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(type);
        TRANSFER(radius);
        TRANSFER(randomDirection);
        transfer.Align();
    }
};
}

TEST(ShapeModuleStored, FieldOrderAndRoundTrip)
{
    ShapeModule module;
    TypeTree tree;
    // The order is part of the stored form: binary data is read back by position, so moving a
    // field here means a new version or unreadable older data.
    const std::vector<std::string> expected = {"enabled", "type", "angle", "length", "boxThickness", "radiusThickness", "donutRadius",
        "m_Position", "m_Rotation", "m_Scale", "placementMode", "m_Mesh", "m_MeshRenderer", "m_SkinnedMeshRenderer", "m_MeshMaterialIndex",
        "m_MeshNormalOffset", "m_UseMeshMaterialIndex", "m_UseMeshColors", "alignToDirection", "randomDirectionAmount",
        "sphericalDirectionAmount", "randomPositionAmount", "radius", "arc"};
    EXPECT_EQ(StoredFieldNames(module, tree), expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    // Eleven steps from the first child, enabled, lead to m_Mesh. The node must be a reference to
    // a mesh, not the mesh's own data.
    EXPECT_STREQ(tree.Root().Children().Next().Next().Next().Next().Next().Next().Next().Next().Next().Next().Next().GetType(), "PPtr<Mesh>");

    // These values are picked to differ from those of a fresh module, so a field that was not
    // stored would show up in the copy.
    module.type = kDonut;
    module.arc.mode = kModePingPong;
    module.arc.speed.Reset(kCurveModeRandomBetweenConstants, 3.0f);
    module.m_Scale = Vector3f(1, 2, 3);
    module.alignToDirection = true;
    ShapeModule back;
    ASSERT_TRUE(ReadBinary(WriteBinary(module), back));
    EXPECT_EQ(back.type, kDonut);
    EXPECT_EQ(back.arc.mode, kModePingPong);
    EXPECT_EQ(back.arc.speed.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(back.m_Scale.z, 3.0f);
    EXPECT_TRUE(back.alignToDirection);
}

TEST(ShapeModuleStored, OlderVersionsConvert)
{
    struct Case { int32_t storedType; int32_t expectType; float expectThickness; Vector3f expectScale; };
    // The stored type decides which old fields count. Shell and edge forms of cone, sphere and
    // circle become the plain shape with thickness 0, overriding the stored 1. Box types take
    // their three sides as the scale, a mesh takes its single scale on all axes, and a plain
    // sphere ignores both and keeps 1.
    const Case cases[] = {
        {kConeShell, kCone, 0.0f, Vector3f(1, 1, 1)},
        {kSphereShell, kSphere, 0.0f, Vector3f(1, 1, 1)},
        {kCircleEdge, kCircle, 0.0f, Vector3f(1, 1, 1)},
        {kBox, kBox, 1.0f, Vector3f(2, 3, 4)},
        {kBoxEdge, kBoxEdge, 1.0f, Vector3f(2, 3, 4)},
        {kMesh, kMesh, 1.0f, Vector3f(2, 2, 2)},
        {kSphere, kSphere, 1.0f, Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        ShapeVersion4 stored;
        stored.type = c.storedType;
        ShapeModule back;
        ASSERT_TRUE(SafeReadInto(stored, back, "ShapeModule"));
        EXPECT_EQ(back.type, c.expectType) << c.storedType;
        EXPECT_EQ(back.radiusThickness, c.expectThickness) << c.storedType;
        EXPECT_EQ(back.m_Scale.x, c.expectScale.x) << c.storedType;
        EXPECT_EQ(back.m_Scale.y, c.expectScale.y) << c.storedType;
        EXPECT_EQ(back.m_Scale.z, c.expectScale.z) << c.storedType;
    }

    ShapeVersion2 v2;
    ShapeModule back;
    // The animated parts are set to unusual values first, because a plain float has to replace the
    // whole radius. A conversion that wrote only the value would leave the loop mode, the spread
    // of 0.5 and the speed of 4 in place.
    back.radius.mode = kModeLoop;
    back.radius.spread = 0.5f;
    back.radius.speed.Reset(kCurveModeConstant, 4.0f);
    ASSERT_TRUE(SafeReadInto(v2, back, "ShapeModule"));
    EXPECT_EQ(back.radius.value, 2.5f);
    EXPECT_EQ(back.radius.mode, kModeRandom);
    EXPECT_EQ(back.radius.spread, 0.0f);
    EXPECT_EQ(back.radius.speed.GetScalar(), 1.0f);
    EXPECT_EQ(back.arc.value, 360.0f) << "no stored arc keeps the value";
    // A stored true turns into the full amount of 1.
    EXPECT_EQ(back.randomDirectionAmount, 1.0f);
}

TEST(ShapeModuleStored, ValidationClamps)
{
    ShapeModule module;
    module.type = 25;
    module.placementMode = -3;
    module.angle = 120.0f;
    module.radius.value = 0.0f;
    module.arc.value = 400.0f;
    module.arc.spread = 2.0f;
    module.m_Scale = Vector3f(-1, 2, 0);
    module.donutRadius = NAN;
    module.randomPositionAmount = NAN;
    module.sphericalDirectionAmount = NAN;
    module.m_MeshMaterialIndex = 7;
    module.CheckConsistency();
    // An out-of-range type ends on kDonut, not on the kCone that Reset gives.
    EXPECT_EQ(module.type, kDonut);
    EXPECT_EQ(module.placementMode, 0);
    EXPECT_EQ(module.angle, 90.0f);
    EXPECT_EQ(module.radius.value, 0.01f);
    EXPECT_EQ(module.arc.value, 360.0f);
    EXPECT_EQ(module.arc.spread, 1.0f);
    // Scale axes are limited one by one at 0 from below: -1 becomes 0 while 2 passes unchanged.
    EXPECT_EQ(module.m_Scale.x, 0.0f);
    EXPECT_EQ(module.m_Scale.y, 2.0f);
    EXPECT_EQ(module.donutRadius, 0.01f) << "one-sided limits replace NaN";
    EXPECT_EQ(module.randomPositionAmount, 0.0f);
    // Ordered comparisons with NaN are false, so the way a limit is written decides whether NaN is
    // replaced or slips through. Code that uses this amount after validation cannot rely on it
    // being a number.
    EXPECT_TRUE(std::isnan(module.sphericalDirectionAmount)) << "ranges keep NaN";
    EXPECT_EQ(module.m_MeshMaterialIndex, 7) << "without a cached mesh the index stays";
}

TEST(ShapeModuleStored, ResetKeepsReferencesAndRandom)
{
    ShapeModule module;
    module.m_Mesh = PPtr<Mesh>::FromInstanceID(InstanceID(42));
    module.random.SetSeed(5);
    module.radiusLoopPhase = 3.0f;
    module.type = kBox;
    // The copy is taken before Reset, as the generator lives inside the module that is being
    // reset.
    const Random4 before = module.random;
    module.Reset();
    EXPECT_EQ(module.m_Mesh.GetInstanceID(), InstanceID(42));
    EXPECT_EQ(module.random.w[2], before.w[2]);
    EXPECT_EQ(module.type, kCone);
    // The loop phase is running state, not a setting or a reference, so it goes back to 0 with the
    // shape values.
    EXPECT_EQ(module.radiusLoopPhase, 0.0f);
    EXPECT_EQ(module.m_Mesh.Get(), nullptr) << "an id that names no mesh resolves to none";
}

namespace
{
// Tallies calls through the target's function pointer. A plain function has no state of its own,
// so the count lives outside it and the test sets it to zero first.
int s_ShapeSyncs = 0;
void CountShapeSync(Object*) { ++s_ShapeSyncs; }
}

TEST(ShapeModuleRows, WritesWaitAndConvertChecked)
{
    s_ShapeSyncs = 0;
    ParticleSystemModules modules;
    ParticlePropertyTarget target{nullptr, &modules, &CountShapeSync};
    dynamic_array<ParticlePropertyEntry> rows;
    g_ShapeModulePropertyHandler.BuildPropertyTable(rows);
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[15].nameHash, PropertyNameHash("ShapeModule.m_MeshMaterialIndex"));
    EXPECT_EQ(rows[31].nameHash, PropertyNameHash("ShapeModule.m_Scale.z"));

    ShapeModule& shape = modules.m_ShapeModule;
    struct Case { float value; int32_t expected; };
    // Values are cut towards zero: 2.9 gives 2 and -1.5 gives -1. NaN and 3e9, which exceeds the
    // int32 maximum of 2147483647, give -1, because converting such a float directly is undefined
    // in C++.
    const Case indices[] = {{2.9f, 2}, {-1.5f, -1}, {NAN, -1}, {3e9f, -1}};
    for (const Case& c : indices)
    {
        g_ShapeModulePropertyHandler.SetPropertyValue(target, 15, c.value);
        EXPECT_EQ(shape.m_MeshMaterialIndex, c.expected) << c.value;
    }
    // Bool rows compare the magnitude with a small threshold: 0.0005 counts as false, while -0.5
    // counts as true despite its sign.
    g_ShapeModulePropertyHandler.SetPropertyValue(target, 17, 0.0005f);
    EXPECT_FALSE(shape.alignToDirection);
    g_ShapeModulePropertyHandler.SetPropertyValue(target, 17, -0.5f);
    EXPECT_TRUE(shape.alignToDirection);
    g_ShapeModulePropertyHandler.SetPropertyValue(target, 3, 2.0f);
    EXPECT_EQ(shape.radius.speed.GetScalar(), 2.0f);
    // One sync per write: four material indices, two bools and one speed. Row 32 is one past the
    // last, so the write after this must neither store nor sync.
    EXPECT_EQ(s_ShapeSyncs, 7);
    g_ShapeModulePropertyHandler.SetPropertyValue(target, 32, 1.0f);
    EXPECT_EQ(s_ShapeSyncs, 7);
}
