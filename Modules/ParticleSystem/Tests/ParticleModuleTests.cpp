// The module base's stored switch, the property rows and the binder that serves them to animation.
#include "Modules/ParticleSystem/Animation/ParticleSystemPropertyBinder.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A second opinion on the property hash, computed by zlib from a start value of 0 over the
// characters without the terminating zero.
uint32_t ZlibCrc(const char* text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// A module with one switch and one more field, to show where the base's bytes end.
struct ModuleWithField : ParticleModule
{
    int32_t after = 0x7777;
    DECLARE_SERIALIZE_NO_PPTR(ModuleWithField)
};
template<class TransferFunction>
void ModuleWithField::Transfer(TransferFunction& transfer)
{
    // The base goes first, so the switch and its padding come before the field. Changing this
    // order would change the stored layout.
    ParticleModule::Transfer(transfer);
    TRANSFER(after);
}

// The same module as stored before it had a switch.
struct ModuleWithoutEnabled
{
    // Differs from the 0x7777 that ModuleWithField starts with, so finding it there proves it was
    // read.
    int32_t after = 0x1234;
    // Declared under the other struct's name on purpose, so the stored type matches the one being
    // read and only the missing field differs.
    DECLARE_SERIALIZE_NO_PPTR(ModuleWithField)
};
template<class TransferFunction>
void ModuleWithoutEnabled::Transfer(TransferFunction& transfer)
{
    TRANSFER(after);
}

// The velocity-limit module as far as these rows need it.
struct FakeClampModule : ParticleModule
{
    MinMaxCurve x;
};

struct FakeSystem
{
    FakeClampModule clamp;
    int syncs = 0;
};
// The rows and the binder take plain function pointers, which cannot carry a test's state, so they
// find the current system here. It is set in SetUp and cleared in TearDown, and ClampOf and
// CountSync must not run outside that span.
FakeSystem* s_System = nullptr;

FakeClampModule* ClampOf(ParticlePropertyTarget&) { return &s_System->clamp; }
void CountSync(Object*) { ++s_System->syncs; }

// Row order gives the indices a handler is called with: enabled is 0, the scalar is 1, and 2 is
// the first index past the end. The binder sorts its own list by hash instead.
const ParticlePropertyRow<FakeClampModule> kClampRows[] = {
    EnabledPropertyRow<FakeClampModule>("ClampVelocityModule.enabled"),
    {"ClampVelocityModule.x.scalar", ParticlePropertyKind::kFloat,
        [](const FakeClampModule& m) { return m.x.GetScalar(); },
        [](FakeClampModule& m, float v) { SetCurveScalarFromProperty(m.x, v); }},
};

class FakeAnimation : public AnimationInterface
{
public:
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override { registered.push_back({&type, index, handler}); }
    void UnregisterCustomBinding(int32_t index) override { unregistered.push_back(index); }
    struct Registration { const RTTI* type; int32_t index; AnimatedPropertyHandler* handler; };
    std::vector<Registration> registered;
    std::vector<int32_t> unregistered;
};

class BinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_System = &system;
        ParticleModulePropertyHandler* handlers[] = {&handler};
        // The array is local to SetUp, so the binder may keep the handler pointers but not the
        // array. The handler itself is a member and outlives the call.
        binder.Build(handlers, 1);
    }
    void TearDown() override { s_System = nullptr; }

    uint32_t Bind(const char* name, bool& found)
    {
        // Zeroed, so a name that fails to parse does not hand back a leftover attribute.
        PropertyCurveBinding binding{};
        found = binder.ParseAttribute(name, false, binding);
        return binding.attribute;
    }
    ResolvedCurve Curve(const char* name)
    {
        bool found;
        // FakeSystem is not an Object. The pointer is only passed along as a non-null target, and
        // it must not be dereferenced: ClampOf and CountSync both ignore what they are given.
        return ResolvedCurve{Bind(name, found), reinterpret_cast<Object*>(&system)};
    }

    FakeSystem system;
    ParticleModuleRowsHandler<FakeClampModule> handler{kClampRows, &ClampOf};
    ParticleSystemPropertyBinder binder{ParticleSystemBindingAccess{nullptr, &CountSync}};
};
}

TEST(ParticleModule, EnabledIsStoredAsOneByteThenAligned)
{
    for (bool enabled : {true, false})
    {
        ModuleWithField module;
        module.SetEnabled(enabled);
        dynamic_array<uint8_t> bytes = WriteBinary(module);
        // One byte for the switch, three of padding, then four for the field: 8.
        ASSERT_EQ(bytes.size(), 8u);
        const uint8_t expected[4] = {uint8_t(enabled ? 1 : 0), 0, 0, 0};
        EXPECT_EQ(std::memcmp(bytes.data(), expected, 4), 0);
        ModuleWithField back;
        ASSERT_TRUE(ReadBinary(bytes, back));
        EXPECT_EQ(back.GetEnabled(), enabled);
        EXPECT_EQ(back.after, 0x7777);
    }
}

TEST(ParticleModule, StoredFormWithoutEnabledKeepsTheSwitchAndReadsTheRest)
{
    ModuleWithoutEnabled stored;
    ModuleWithField back;
    // The stored form has no switch, so the read leaves the one in back as it started, off, and
    // still matches the other field by its name.
    ASSERT_TRUE(SafeReadInto(stored, back, "ModuleWithField"));
    EXPECT_FALSE(back.GetEnabled());
    EXPECT_EQ(back.after, 0x1234);
}

TEST_F(BinderTest, RowsSortSignedAndResolveByExactName)
{
    // Checked against a fixed number as well as zlib, because animation data refers to properties
    // by this hash and it must not drift.
    EXPECT_EQ(PropertyNameHash("ClampVelocityModule.enabled"), 0xBDAD516Du);
    EXPECT_EQ(PropertyNameHash("ClampVelocityModule.enabled"), ZlibCrc("ClampVelocityModule.enabled"));
    EXPECT_EQ(PropertyNameHash("ClampVelocityModule.x.scalar"), 0x0FB0839Du);
    EXPECT_EQ(PropertyNameHash("ClampVelocityModule.x.scalar"), ZlibCrc("ClampVelocityModule.x.scalar"));

    ASSERT_EQ(binder.GetRows().size(), 2u);
    // The top bit set makes the hash negative, so it sorts first.
    EXPECT_EQ(binder.GetRows()[0].nameHash, 0xBDAD516Du);

    bool found = false;
    Bind("ClampVelocityModule.enabled", found);
    EXPECT_TRUE(found);
    Bind("ClampVelocityModule.x.scalar", found);
    EXPECT_TRUE(found);
    // Only the letter case differs, and that is enough for the name to be unknown.
    Bind("clampvelocitymodule.enabled", found);
    EXPECT_FALSE(found);

    PropertyCurveBinding reference{};
    // The same name parsed with the flag set: resolving it must give no type, because the row
    // holds a float.
    binder.ParseAttribute("ClampVelocityModule.enabled", true, reference);
    uint32_t resolved = 0;
    EXPECT_EQ(binder.ResolveAttribute(reference, resolved), nullptr);
    PropertyCurveBinding number{};
    binder.ParseAttribute("ClampVelocityModule.x.scalar", false, number);
    EXPECT_EQ(binder.ResolveAttribute(number, resolved), GetFloatMessageParameterType());
    EXPECT_EQ(resolved, 0x0FB0839Du);
}

TEST_F(BinderTest, EnabledRowWritesAndReads)
{
    struct Case { float value; bool enabled; };
    // The size of the value decides, not its sign: 0.0005 and -0.0009 switch off, -0.002 and 0.5
    // switch on, so the limit lies between 0.0009 and 0.002. NaN counts as off.
    const Case cases[] = {{0.0005f, false}, {-0.002f, true}, {NAN, false}, {0.5f, true}, {-0.0009f, false}};
    ResolvedCurve enabled = Curve("ClampVelocityModule.enabled");
    for (const Case& c : cases)
    {
        // Starts from the opposite state, so a write that did nothing would fail.
        system.clamp.SetEnabled(!c.enabled);
        binder.SetFloatValue(enabled, c.value);
        EXPECT_EQ(system.clamp.GetEnabled(), c.enabled) << c.value;
    }
    system.clamp.SetEnabled(true);
    EXPECT_EQ(binder.GetFloatValue(enabled), 1.0f);
}

TEST_F(BinderTest, WritesSyncOnceAndRebuildTheCurveForm)
{
    // Put in curve mode first, so the write has to update what Evaluate uses and not just the
    // scalar. Changing the scalar alone would leave the last check of this group at the old
    // strength.
    system.clamp.x.Reset(kCurveModeCurve, 1.0f);
    binder.SetFloatValue(Curve("ClampVelocityModule.x.scalar"), 3.0f);
    EXPECT_EQ(system.syncs, 1);
    EXPECT_EQ(system.clamp.x.GetScalar(), 3.0f);
    EXPECT_EQ(system.clamp.x.Evaluate(1.0f, 0.0f), 3.0f);

    // Past the last row: nothing changes and nothing syncs.
    ParticlePropertyTarget target{nullptr, nullptr, &CountSync};
    // The handler is called directly, past the binder, with the first index after its two rows.
    handler.SetPropertyValue(target, 2, 9.0f);
    EXPECT_EQ(handler.GetPropertyValue(target, 2), 0.0f);
    EXPECT_EQ(system.syncs, 1);
    EXPECT_EQ(system.clamp.x.GetScalar(), 3.0f);
    // An unknown name reads 0 and writes nothing.
    binder.SetFloatValue(Curve("ClampVelocityModule.y.scalar"), 1.0f);
    // The count stays at 1 from the first write, so an unresolved curve must not trigger a sync
    // either.
    EXPECT_EQ(system.syncs, 1);
}

TEST(ParticleSystemPropertyBinder, EveryRegisteredRowHasItsOwnKey)
{
    ParticleModulePropertyHandler* const* handlers;
    int count = GetParticleModulePropertyHandlers(&handlers);
    // A fixed count, so adding or removing a module's handler means changing this number too.
    EXPECT_EQ(count, 21);
    ParticleSystemPropertyBinder binder(ParticleSystemBindingAccess{nullptr, nullptr});
    binder.Build(handlers, count);
    const dynamic_array<ParticlePropertyEntry>& rows = binder.GetRows();
    EXPECT_FALSE(rows.empty());
    for (size_t i = 1; i < rows.size(); ++i)
    {
        // The rows are sorted, so two equal hashes would be neighbours. Strictly rising order over
        // neighbours therefore proves every key unique, using the same signed comparison as the
        // sort.
        EXPECT_LT(int32_t(rows[i - 1].nameHash), int32_t(rows[i].nameHash)) << i;
        EXPECT_NE(rows[i - 1].nameHash, rows[i].nameHash) << i;
    }
}

TEST(ParticleSystemPropertyBinder, RegistersOnlyWithAnAnimationModule)
{
    ParticleSystemBindingAccess access{nullptr, nullptr};
    // With no animation interface there is nobody to register with, so the create call must leave
    // no binder behind.
    SetAnimationInterface(nullptr);
    CreateParticleSystemPropertyBinder(*Object::GetTypeStatic(), access);
    EXPECT_EQ(GetParticleSystemPropertyBinder(), nullptr);

    FakeAnimation animation;
    SetAnimationInterface(&animation);
    CreateParticleSystemPropertyBinder(*Object::GetTypeStatic(), access);
    ASSERT_NE(GetParticleSystemPropertyBinder(), nullptr);
    ASSERT_EQ(animation.registered.size(), 1u);
    EXPECT_EQ(animation.registered[0].index, 27);
    EXPECT_EQ(animation.registered[0].handler, GetParticleSystemPropertyBinder());

    PropertyCurveBinding binding{};
    ASSERT_TRUE(GetParticleSystemPropertyBinder()->ParseAttribute("EmissionModule.enabled", false, binding));
    // The initial module offers no enabled property to animation, unlike emission above.
    EXPECT_FALSE(GetParticleSystemPropertyBinder()->ParseAttribute("InitialModule.enabled", false, binding));

    // Destroyed while the fake interface is still set, because unregistering goes through it.
    DestroyParticleSystemPropertyBinder();
    EXPECT_EQ(GetParticleSystemPropertyBinder(), nullptr);
    EXPECT_EQ(animation.unregistered, std::vector<int32_t>{27});
    // The fake is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    SetAnimationInterface(nullptr);
}

TEST(EmissionModule, ResetGivesTheDefaults)
{
    ParticleSystemModules modules;
    EmissionModule& emission = modules.m_EmissionModule;
    emission.SetEnabled(false);
    emission.m_RateOverTime.Reset(kCurveModeCurve, 3.0f);
    // Slot 5 is the last one in use once the count is 6, and its values differ from the defaults,
    // so Reset has real work to do there.
    emission.m_Bursts[5].time = 4.0f;
    emission.m_Bursts[5].cycleCount = 9;
    emission.m_BurstCount = 6;
    emission.Reset();
    EXPECT_TRUE(emission.GetEnabled());
    EXPECT_EQ(emission.m_RateOverTime.GetMode(), kCurveModeConstant);
    EXPECT_EQ(emission.m_RateOverTime.GetScalar(), 10.0f);
    EXPECT_EQ(emission.m_RateOverDistance.GetMode(), kCurveModeConstant);
    EXPECT_EQ(emission.m_RateOverDistance.GetScalar(), 0.0f);
    EXPECT_EQ(emission.m_BurstCount, 0);
    // Walks the whole array although the count is now 0. A slot left with old values would show up
    // again as soon as the count grew.
    for (const ParticleSystemEmissionBurst& burst : emission.m_Bursts)
    {
        EXPECT_EQ(burst.time, 0.0f);
        EXPECT_EQ(burst.countCurve.GetMode(), kCurveModeConstant);
        EXPECT_EQ(burst.countCurve.GetScalar(), 30.0f);
        EXPECT_EQ(burst.cycleCount, 1u);
        EXPECT_EQ(burst.repeatInterval, 0.01f);
    }
    // Only the initial, shape and emission modules start switched on.
    EXPECT_TRUE(modules.m_InitialModule.GetEnabled());
    EXPECT_TRUE(modules.m_ShapeModule.GetEnabled());
    EXPECT_FALSE(modules.m_ClampVelocityModule.GetEnabled());
    EXPECT_FALSE(modules.m_CustomDataModule.GetEnabled());
}
