// The module set: its stored order, reads of files that lack a module, and the shared lifetime of
// the set and the particle buffer.
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModulesTransfer.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Puts the module set directly under the component's root, so each module is a direct child that
// the order test can list and the safe read can find by name.
struct StoredModules
{
    ParticleSystemModules modules;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TransferParticleModules(transfer, modules, 5.0f);
    }
};

// A file from before the noise module existed, with the size module switched on.
struct StoredWithoutNoise
{
    InitialModule initial;
    SizeModule size;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The safe read pairs modules by name, so these strings must match the ones in the stored
        // order list below.
        transfer.Transfer(initial, "InitialModule");
        transfer.Transfer(size, "SizeModule");
    }
};
}

TEST(ParticleSystemModules, StoredInTheirOwnOrder)
{
    StoredModules stored;
    TypeTree tree;
    const std::vector<std::string> names = StoredFieldNames(stored, tree);
    // A module's node carries its type name as its field name, so changing either one alone fails
    // here.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        EXPECT_STREQ(it.GetName(), it.GetType());
    // This order is the stored format. A binary read goes by position, so a new module placed
    // elsewhere than the transfer puts it, or two swapped, would misread the data after it.
    const std::vector<std::string> expected = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule",
        "RotationModule", "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule",
        "ExternalForcesModule", "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule",
        "CustomDataModule"};
    EXPECT_EQ(names, expected);

    // One module near the end is switched on and one near the start off. With the trigger module
    // checked between them, a read that slipped by a module would likely show in the flags.
    stored.modules.m_TrailModule.SetEnabled(true);
    stored.modules.m_ShapeModule.SetEnabled(false);
    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    StoredModules back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_TRUE(back.modules.m_TrailModule.GetEnabled());
    EXPECT_FALSE(back.modules.m_TriggerModule.GetEnabled());
    EXPECT_FALSE(back.modules.m_ShapeModule.GetEnabled());
    EXPECT_TRUE(back.modules.m_InitialModule.GetEnabled());
}

TEST(ParticleSystemModules, InheritedVelocitySettingsAreStoredAndKeptInRange)
{
    StoredModules stored;
    stored.modules.m_InheritVelocityModule.SetEnabled(true);
    // The value is written straight into the field, so the transfer alone has to bring it back to
    // a current mode, while the enabled flag and the curve beside it come through unchanged.
    stored.modules.m_InheritVelocityModule.m_Mode = 7;
    stored.modules.m_InheritVelocityModule.m_Curve.Reset(kCurveModeConstant, 0.75f);
    StoredModules back;
    ASSERT_TRUE(ReadBinary(WriteBinary(stored), back));
    EXPECT_TRUE(back.modules.m_InheritVelocityModule.GetEnabled());
    EXPECT_EQ(back.modules.m_InheritVelocityModule.m_Mode, kInheritModeInitial) << "a mode that is not current is stored as initial";
    EXPECT_EQ(back.modules.m_InheritVelocityModule.m_Curve.GetScalar(), 0.75f);

    // The curve is held to 100000 either side of zero: 2e5 becomes 1e5, and NaN ends at the lower
    // limit, -1e5. Negative values inside the range, such as -3.5, are kept.
    const struct
    {
        float stored, kept;
    } cases[] = {{2e5f, 1e5f}, {-2e5f, -1e5f}, {std::nanf(""), -1e5f}, {-3.5f, -3.5f}};
    for (const auto& c : cases)
    {
        InheritVelocityModule module;
        module.m_Curve.Reset(kCurveModeConstant, c.stored);
        module.CheckConsistency();
        EXPECT_EQ(module.m_Curve.GetScalar(), c.kept) << c.stored;
    }
}

TEST(ParticleSystemModules, AModuleMissingFromTheFileKeepsItsValues)
{
    StoredWithoutNoise stored;
    stored.initial.SetEnabled(true);
    stored.size.SetEnabled(true);
    StoredModules back;
    // Switched on before the read, so finding it still on afterwards shows that the read did not
    // reset a module the file lacks.
    back.modules.m_NoiseModule.SetEnabled(true);
    ASSERT_TRUE(SafeReadInto(stored, back, "ParticleSystem"));
    EXPECT_TRUE(back.modules.m_SizeModule.GetEnabled());
    EXPECT_TRUE(back.modules.m_NoiseModule.GetEnabled());
    // The emission module is missing from the file too. It was not touched beforehand, so this is
    // its default state, enabled.
    EXPECT_TRUE(back.modules.m_EmissionModule.GetEnabled());
}

TEST(ParticleSystemModules, TheLastHolderFreesTheSetAndTheBuffer)
{
    ParticleSystemSharedData component = CreateParticleSystemSharedData();
    ASSERT_NE(component.modules, nullptr);
    EXPECT_TRUE(component.modules->m_EmissionModule.GetEnabled());
    EXPECT_EQ(component.particles->GetReferenceCount(), 1);

    // Copying the struct copies the pointers without counting a new holder, so a copy must be
    // retained before either side releases. Without the retain, the first release would free what
    // the job still reads.
    ParticleSystemSharedData job = component;
    RetainParticleSystemSharedData(job);
    // The result is true just for the release that frees the data. A release also clears the
    // pointers of the holder passed in, while the job's own copy keeps its pointers.
    EXPECT_FALSE(ReleaseParticleSystemSharedData(component)) << "the job still reads them";
    EXPECT_EQ(component.particles, nullptr);
    job.particles->Reserve(4);  // still usable by the job
    EXPECT_EQ(job.particles->GetReferenceCount(), 1);
    EXPECT_TRUE(ReleaseParticleSystemSharedData(job));
    // This holder has already let go, so a second release does nothing and reports false.
    EXPECT_FALSE(ReleaseParticleSystemSharedData(job)) << "nothing left to release";
}
