// The particle script calls as registered, called the way the script runtime calls them, on the
// paths that raise nothing. Script objects, arrays and lists are stood in for by buffers laid out
// as the runtime lays them out (the native pointer right after the 16-byte object header).
#include <cmath>
#include <cstring>
#include <limits>
#include "Modules/ParticleSystem/Tests/ParticleScriptBindingsFixture.h"

using namespace particlebindingtests;

// ---- Registration --------------------------------------------------------------------------------

TEST(ParticleScriptBindingTable, RegistersEveryClassInTableOrderStartingWithTheMainModule)
{
    struct ClassCount
    {
        const char* prefix;
        int expected;
    };
    // Row b is checked against block b, so the rows must stay in the order in which the blocks are
    // registered.
    const ClassCount classes[] = {
        {"TovanEngine.ParticleSystem/MainModule::", 74},
        {"TovanEngine.ParticleSystem/EmissionModule::", 14},
        {"TovanEngine.ParticleSystem/ShapeModule::", 64},
        {"TovanEngine.ParticleSystem::", 53},
        {"TovanEngine.ParticleSystem/Particle::", 3},
        {"TovanEngine.ParticleSystemExtensionsImpl::", 6},
        {"TovanEngine.ParticleCollisionEvent::", 1},
        {"TovanEngine.ParticleSystemRenderer::", 34},
        {"TovanEngine.ParticleSystem/CustomDataModule::", 10},
        {"TovanEngine.ParticleSystem/TriggerModule::", 15},
        {"TovanEngine.ParticleSystem/SubEmittersModule::", 17},
        {"TovanEngine.ParticleSystem/LightsModule::", 24},
        {"TovanEngine.ParticleSystem/TrailModule::", 32},
        {"TovanEngine.ParticleSystem/NoiseModule::", 52},
        {"TovanEngine.ParticleSystem/CollisionModule::", 49},
        {"TovanEngine.ParticleSystem/TextureSheetAnimationModule::", 35},
        {"TovanEngine.ParticleSystem/LimitVelocityOverLifetimeModule::", 32},
        {"TovanEngine.ParticleSystem/SizeBySpeedModule::", 18},
        {"TovanEngine.ParticleSystem/RotationBySpeedModule::", 18},
        {"TovanEngine.ParticleSystem/ForceOverLifetimeModule::", 18},
        {"TovanEngine.ParticleSystem/VelocityOverLifetimeModule::", 16},
        {"TovanEngine.ParticleSystem/SizeOverLifetimeModule::", 16},
        {"TovanEngine.ParticleSystem/RotationOverLifetimeModule::", 16},
        {"TovanEngine.ParticleSystem/InheritVelocityModule::", 8},
        {"TovanEngine.ParticleSystem/ColorBySpeedModule::", 6},
        {"TovanEngine.ParticleSystem/ColorOverLifetimeModule::", 4},
        {"TovanEngine.ParticleSystem/ExternalForcesModule::", 4},
    };
    const InternalCallEntry* const* blocks = GetParticleSystemBindingBlocks();
    // Two terminators bound the walk: a null block pointer ends the outer array, and an entry with
    // a null name ends each block.
    ASSERT_STREQ(blocks[0][0].name, "TovanEngine.ParticleSystem/MainModule::SetEnabled");
    std::vector<std::string> seen;
    for (size_t b = 0; b < std::size(classes); ++b)
    {
        // This has to be an ASSERT, because the loop below would otherwise read through the null
        // pointer when there are fewer blocks than rows.
        ASSERT_NE(blocks[b], nullptr);
        int count = 0;
        for (const InternalCallEntry* e = blocks[b]; e->name != nullptr; ++e, ++count)
        {
            // rfind with position 0 can match only at the start, so 0 means the name begins with
            // the prefix. The closing "::" matters: without it "TovanEngine.ParticleSystem" would
            // also accept the names of its nested modules.
            EXPECT_EQ(std::string(e->name).rfind(classes[b].prefix, 0), 0u) << e->name;
            EXPECT_NE(e->function, nullptr) << e->name;
            // Names are compared across blocks as well as within one, since seen keeps growing
            // over the whole outer loop.
            for (const std::string& earlier : seen)
                EXPECT_NE(earlier, e->name) << "registered twice";
            seen.push_back(e->name);
        }
        EXPECT_EQ(count, classes[b].expected) << classes[b].prefix;
    }
    // A block added without a row here shows up as a non-null pointer after the last row.
    EXPECT_EQ(blocks[std::size(classes)], nullptr);
    // The total is the sum of the expected column, so adding or removing a call means changing
    // both its row and this number.
    EXPECT_EQ(seen.size(), 639u) << "every particle script call";
}

// Script code and native code share these records as raw memory, so a moved field would be misread
// without any error from the compiler.
TEST(ParticleScriptBindingTable, ScriptRecordsHaveTheRuntimeLayout)
{
    EXPECT_EQ(offsetof(ScriptMinMaxCurve, curveMultiplier), 4u);
    EXPECT_EQ(offsetof(ScriptMinMaxCurve, minCurve), 8u);
    EXPECT_EQ(offsetof(ScriptMinMaxCurve, maxCurve), 16u);
    EXPECT_EQ(offsetof(ScriptMinMaxCurve, constantMin), 24u);
    EXPECT_EQ(offsetof(ScriptMinMaxCurve, constantMax), 28u);
    EXPECT_EQ(offsetof(ScriptMinMaxGradient, minGradient), 8u);
    EXPECT_EQ(offsetof(ScriptMinMaxGradient, maxGradient), 16u);
    EXPECT_EQ(offsetof(ScriptMinMaxGradient, minColor), 24u);
    // The two colours lie 40 - 24 = 16 bytes apart, the room for four floats.
    EXPECT_EQ(offsetof(ScriptMinMaxGradient, maxColor), 40u);
    EXPECT_EQ(offsetof(ScriptBurst, count), 8u);
    // The burst holds a whole curve record: it starts at 8 and repeatCount follows at 40, which
    // leaves 32 bytes. That matches the curve's own layout, whose last float starts at 28 and ends
    // at 32.
    EXPECT_EQ(offsetof(ScriptBurst, repeatCount), 40u);
    EXPECT_EQ(offsetof(ScriptBurst, repeatInterval), 44u);
}

TEST(ParticleScriptBindingTable, ScriptModesOutsideTheirRangesAreRefused)
{
    struct Case
    {
        int32_t mode;
        bool curve;
        bool gradient;
    };
    // Mode 4 separates the two checks, being valid for gradients but not for curves. 0x10000 has
    // its low 16 bits clear, so a check that first narrowed the value to 16 or 8 bits would take
    // it for mode 0.
    const Case cases[] = {{-1, false, false}, {0, true, true}, {3, true, true}, {4, false, true}, {5, false, false}, {0x10000, false, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsScriptCurveMode(c.mode), c.curve) << c.mode;
        EXPECT_EQ(IsScriptGradientMode(c.mode), c.gradient) << c.mode;
    }
}

// ---- Module values without a system ---------------------------------------------------------------

TEST(ParticleScriptModuleWithoutSystem, ScalarGettersAnswerZeroWithoutRaising)
{
    // Its native pointer stays null, which is how a module value that was never obtained from a
    // system looks to the calls.
    FakeScriptObject unbound;
    for (const char* name : {"TovanEngine.ParticleSystem/MainModule::GetEnabled", "TovanEngine.ParticleSystem/MainModule::GetLoop",
             "TovanEngine.ParticleSystem/ShapeModule::GetAlignToDirection"})
    {
        EXPECT_FALSE(Bound<BoolGetter>(name)(unbound.Get())) << name;
        // A null script object is a separate case from an object whose native pointer is null, and
        // both must answer false.
        EXPECT_FALSE(Bound<BoolGetter>(name)(nullptr)) << name;
    }
    for (const char* name : {"TovanEngine.ParticleSystem/MainModule::GetDuration", "TovanEngine.ParticleSystem/MainModule::GetStartSizeXMultiplier",
             "TovanEngine.ParticleSystem/ShapeModule::GetRadius"})
        EXPECT_EQ(Bound<FloatGetter>(name)(unbound.Get()), 0.0f) << name;
    for (const char* name : {"TovanEngine.ParticleSystem/MainModule::GetMaxParticles", "TovanEngine.ParticleSystem/EmissionModule::GetBurstCount"})
        EXPECT_EQ(Bound<IntGetter>(name)(unbound.Get()), 0) << name;
    // Starting at 7 proves that the call writes zeros into the result instead of leaving it alone.
    Vector3f position(7.0f, 7.0f, 7.0f);
    Bound<VectorGetter>("TovanEngine.ParticleSystem/ShapeModule::INTERNAL_CALL_GetPosition")(unbound.Get(), &position);
    EXPECT_EQ(position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Bound<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("TovanEngine.ParticleSystem/ShapeModule::GetMesh")(unbound.Get()), nullptr);
}

TEST(ParticleScriptModuleWithoutSystem, BurstCallsReadZerosAndWriteNothing)
{
    FakeScriptObject unbound;
    ScriptBurst burst;
    // Every byte is set to 0x7f, so no field starts at zero: each float begins near 3.4e38 and
    // each integer at 0x7f7f7f7f. The zeros expected below can therefore come only from the call.
    std::memset(&burst, 0x7f, sizeof(burst));
    EmissionModule_INTERNAL_CALL_GetBurst(unbound.Get(), 3, &burst);
    EXPECT_EQ(burst.time, 0.0f);
    EXPECT_EQ(burst.count.mode, 0);
    EXPECT_EQ(burst.count.constantMax, 0.0f);
    EXPECT_EQ(burst.repeatCount, 0);
    EXPECT_EQ(burst.repeatInterval, 0.0f);
    // Even an index the table does not have raises nothing without a system.
    EmissionModule_INTERNAL_CALL_SetBurst(unbound.Get(), 9, &burst);
}

// ---- Curves and colours ----------------------------------------------------------------------------

TEST_F(ParticleScriptBindings, ACurveWithoutItsScriptCurveEvaluatesToTheMultiplier)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Curve", script);
    // Value-initialising leaves both curve pointers null, which is the input under test. The
    // setter must still build a usable curve: it acts as a flat 1, so every sampled time gives 1 *
    // 3 = 3.
    ScriptMinMaxCurve value = {};
    value.mode = kCurveModeCurve;
    value.curveMultiplier = 3.0f;
    Bound<CurveSetter>("TovanEngine.ParticleSystem/MainModule::SetStartSizeX")(script.Get(), &value);
    const MinMaxCurve& curve = system.GetModules()->m_InitialModule.startSize;
    ASSERT_EQ(curve.GetMode(), kCurveModeCurve);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(curve.Evaluate(t, 0.5f), 3.0f) << t;
    // Writing the start size through the main module also marks the procedural state as invalid.
    EXPECT_TRUE(system.GetState().proceduralInvalidated);
}

TEST_F(ParticleScriptBindings, AConstantLeavesTheCurvesAndMinimumAndReadsBackWithMinimumZero)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Constant", script);
    MinMaxCurve& curve = system.GetModules()->m_InitialModule.startSpeed;
    // The curve starts with two curves, a scalar of 2 and a minimum of -4, so that whatever the
    // constant setter wrongly overwrote would show.
    curve.Reset(kCurveModeRandomBetweenCurves, 2.0f);
    curve.SetMinScalar(-4.0f);
    const int maxKeys = curve.GetMaxCurve()->GetKeyCount();
    ScriptMinMaxCurve value = {};
    value.mode = kCurveModeConstant;
    // A constant uses only constantMax. The 99 must be ignored, which leaves the stored minimum at
    // -4.
    value.constantMin = 99.0f;
    value.constantMax = 6.0f;
    Bound<CurveSetter>("TovanEngine.ParticleSystem/MainModule::SetStartSpeed")(script.Get(), &value);
    EXPECT_EQ(curve.GetMinScalar(), -4.0f);
    EXPECT_EQ(curve.GetMaxCurve()->GetKeyCount(), maxKeys);
    ScriptMinMaxCurve back;
    std::memset(&back, 0, sizeof(back));
    // The 1 tells three outcomes apart: a getter that skipped the field would leave 1, one that
    // exposed the stored minimum would give -4, and the expected result is 0.
    back.constantMin = 1.0f;
    Bound<CurveGetter>("TovanEngine.ParticleSystem/MainModule::GetStartSpeed")(script.Get(), &back);
    EXPECT_EQ(back.mode, kCurveModeConstant);
    EXPECT_EQ(back.constantMin, 0.0f);
    EXPECT_EQ(back.constantMax, 6.0f);
}

TEST_F(ParticleScriptBindings, TwoConstantsSetAndReadBackBoth)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Constants", script);
    // The two constants differ so that a swap would be caught: constantMin must land in the
    // minimum scalar and constantMax in the main scalar. Both 1.5 and 2.5 are exact in binary, so
    // plain equality is enough.
    ScriptMinMaxCurve value = {};
    value.mode = kCurveModeRandomBetweenConstants;
    value.constantMin = 1.5f;
    value.constantMax = 2.5f;
    Bound<CurveSetter>("TovanEngine.ParticleSystem/EmissionModule::SetRateOverTime")(script.Get(), &value);
    const MinMaxCurve& rate = system.GetModules()->m_EmissionModule.m_RateOverTime;
    EXPECT_EQ(rate.GetMinScalar(), 1.5f);
    EXPECT_EQ(rate.GetScalar(), 2.5f);
    ScriptMinMaxCurve back = {};
    Bound<CurveGetter>("TovanEngine.ParticleSystem/EmissionModule::GetRateOverTime")(script.Get(), &back);
    EXPECT_EQ(back.mode, kCurveModeRandomBetweenConstants);
    EXPECT_EQ(back.constantMin, 1.5f);
    EXPECT_EQ(back.constantMax, 2.5f);
}

TEST_F(ParticleScriptBindings, AGradientWithoutItsScriptGradientIsTheDefaultGradient)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Gradient", script);
    // Both gradient pointers are null here, and the setter has to put a default gradient in their
    // place, which evaluates to opaque white along its whole length.
    ScriptMinMaxGradient value = {};
    value.mode = kGradientModeGradient;
    Bound<GradientSetter>("TovanEngine.ParticleSystem/MainModule::SetStartColor")(script.Get(), &value);
    const MinMaxGradient& color = system.GetModules()->m_InitialModule.startColor;
    ASSERT_EQ(color.GetMode(), kGradientModeGradient);
    // The pointer is dereferenced on the following lines, so the test must stop here if it is
    // null.
    ASSERT_NE(color.GetMaxGradient(), nullptr);
    EXPECT_TRUE(*color.GetMaxGradient() == Gradient());
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(color.GetMaxGradient()->Evaluate(t), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)) << t;
}

TEST_F(ParticleScriptBindings, AMultiplierSetterChangesTheScalarOnlyInEveryMode)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Multiplier", script);
    MinMaxCurve& size = system.GetModules()->m_InitialModule.startSize;
    for (MinMaxCurveMode mode : {kCurveModeConstant, kCurveModeCurve})
    {
        // Resetting to 1 on each pass means the 4 read below can come only from the setter in this
        // pass, not from the one before.
        size.Reset(mode, 1.0f);
        Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetStartSizeXMultiplier")(script.Get(), 4.0f);
        EXPECT_EQ(size.GetMode(), mode);
        EXPECT_EQ(size.GetScalar(), 4.0f);
        EXPECT_EQ(Bound<FloatGetter>("TovanEngine.ParticleSystem/MainModule::GetStartSizeXMultiplier")(script.Get()), 4.0f);
        // In constant mode the result is the scalar itself. In curve mode it is the curve's value
        // times the scalar, and the reset curve gives 1 * 4 = 4 at time 1.
        EXPECT_FLOAT_EQ(size.Evaluate(1.0f, 0.5f), 4.0f) << mode;
    }
}

// ---- Main-settings values --------------------------------------------------------------------------

TEST_F(ParticleScriptBindings, DurationIsKeptWhereTheSystemCanStillStep)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Duration", script);
    struct Case
    {
        float set;
        float stored;
    };
    // Lengths are held between 0.1 and 100000, so 0 and -5 both rise to 0.1 and 1e9 drops to
    // 100000. NaN needs care of its own: it compares false with both bounds, so an ordinary pair
    // of range comparisons would let it through.
    const Case cases[] = {{2.0f, 2.0f}, {0.0f, 0.1f}, {-5.0f, 0.1f}, {std::numeric_limits<float>::quiet_NaN(), 0.1f}, {1e9f, 100000.0f}};
    for (const Case& c : cases)
    {
        Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetDuration")(script.Get(), c.set);
        EXPECT_EQ(system.GetMainSettings().lengthInSec, c.stored) << c.set;
        // The value is written through the main module and read through the system's own property,
        // which shows that both reach the same setting.
        EXPECT_EQ(Bound<FloatGetter>("TovanEngine.ParticleSystem::get_duration")(script.Get()), c.stored) << c.set;
    }
}

TEST_F(ParticleScriptBindings, PlaybackSpeedKeepsNegativesAndDropsNonFiniteValues)
{
    FakeScriptObject script;
    Make("Speed", script);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float set;
        float stored;
    };
    // No range is applied to finite speeds, so -1 and 250 are stored as given. Infinities and NaN
    // become 0 and are not pulled to some largest speed.
    const Case cases[] = {{-1.0f, -1.0f}, {250.0f, 250.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {inf, 0.0f}, {-inf, 0.0f}};
    for (const Case& c : cases)
    {
        Bound<FloatSetter>("TovanEngine.ParticleSystem::set_playbackSpeed")(script.Get(), c.set);
        EXPECT_EQ(Bound<FloatGetter>("TovanEngine.ParticleSystem::get_playbackSpeed")(script.Get()), c.stored) << c.set;
        // The property and the main module must agree, because they are two names for one stored
        // speed.
        EXPECT_EQ(Bound<FloatGetter>("TovanEngine.ParticleSystem/MainModule::GetSimulationSpeed")(script.Get()), c.stored) << c.set;
    }
}

TEST_F(ParticleScriptBindings, PropertySettersTouchOnlyTheirSetting)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Properties", script);
    ParticleSystemMainSettings& settings = system.GetMainSettings();

    // Starts true so that the test can see an explicit seed switching the automatic one off.
    settings.autoRandomSeed = true;
    Bound<void (*)(ScriptingObjectPtr, uint32_t)>("TovanEngine.ParticleSystem::set_randomSeed")(script.Get(), 1234u);
    EXPECT_FALSE(settings.autoRandomSeed);
    EXPECT_EQ(settings.randomSeed, 1234);

    settings.looping = true;
    settings.prewarm = true;
    Bound<BoolSetter>("TovanEngine.ParticleSystem::set_loop")(script.Get(), false);
    EXPECT_FALSE(settings.looping);
    // Turning looping off leaves prewarm as it was, so a script that turns looping on again finds
    // its earlier prewarm choice.
    EXPECT_TRUE(settings.prewarm);

    MinMaxCurve& speed = system.GetModules()->m_InitialModule.startSpeed;
    // Curve mode is set up first because the property takes a plain number. It must replace only
    // the scalar and leave the mode and the curve's keys alone, not turn the value into a
    // constant.
    speed.Reset(kCurveModeCurve, 1.0f);
    const int keys = speed.GetMaxCurve()->GetKeyCount();
    // Cleared by hand because earlier steps may have set it; only then does a true value below
    // point to set_startSpeed.
    system.GetState().proceduralInvalidated = false;
    Bound<FloatSetter>("TovanEngine.ParticleSystem::set_startSpeed")(script.Get(), 7.0f);
    EXPECT_EQ(speed.GetMode(), kCurveModeCurve);
    EXPECT_EQ(speed.GetScalar(), 7.0f);
    EXPECT_EQ(speed.GetMaxCurve()->GetKeyCount(), keys);
    EXPECT_TRUE(system.GetState().proceduralInvalidated);

    // The start size property leaves the flag clear, unlike set_startSpeed just above and unlike
    // MainModule::SetStartSizeX, which sets it. A change that made the two size setters share
    // their code would break one of these tests.
    system.GetState().proceduralInvalidated = false;
    Bound<FloatSetter>("TovanEngine.ParticleSystem::set_startSize")(script.Get(), 2.0f);
    EXPECT_FALSE(system.GetState().proceduralInvalidated);
}

TEST_F(ParticleScriptBindings, PlayOnAwakeReachesTheWholeParticleHierarchy)
{
    FakeScriptObject parentScript, childScript, grandchildScript;
    ParticleSystem& parent = Make("Parent", parentScript);
    ParticleSystem& child = Make("Child", childScript);
    ParticleSystem& grandchild = Make("Grandchild", grandchildScript);
    // Builds a chain of three, parent over child over grandchild, so that the middle system has a
    // relative on each side.
    child.GetGameObject().QueryComponent<Transform>()->SetParent(parent.GetGameObject().QueryComponent<Transform>());
    grandchild.GetGameObject().QueryComponent<Transform>()->SetParent(child.GetGameObject().QueryComponent<Transform>());
    // The parent was made first, so it is the entry that stays. Left on the list, the other two
    // would be destroyed a second time in TearDown, through dangling pointers.
    m_Made.resize(1);  // the parent's hierarchy holds the others
    // Both values are tried, so a setting that already held one of them by default cannot pass
    // unnoticed.
    for (bool value : {false, true})
    {
        // The call goes to the middle system, so it has to reach up to the parent as well as down
        // to the grandchild.
        Bound<BoolSetter>("TovanEngine.ParticleSystem/MainModule::SetPlayOnAwake")(childScript.Get(), value);
        EXPECT_EQ(parent.GetMainSettings().playOnAwake, value);
        EXPECT_EQ(child.GetMainSettings().playOnAwake, value);
        EXPECT_EQ(grandchild.GetMainSettings().playOnAwake, value);
    }
}

// ---- Bursts ----------------------------------------------------------------------------------------

TEST_F(ParticleScriptBindings, BurstCountIsKeptWithinTheTable)
{
    FakeScriptObject script;
    Make("Bursts", script);
    struct Case
    {
        int32_t set;
        int32_t stored;
    };
    // The table holds eight bursts. A count of 12 is cut to 8 and -2 is raised to 0, so the stored
    // count can always be used as a loop bound over the table.
    const Case cases[] = {{3, 3}, {12, 8}, {8, 8}, {-2, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        Bound<IntSetter>("TovanEngine.ParticleSystem/EmissionModule::SetBurstCount")(script.Get(), c.set);
        EXPECT_EQ(Bound<IntGetter>("TovanEngine.ParticleSystem/EmissionModule::GetBurstCount")(script.Get()), c.stored) << c.set;
    }
}

TEST_F(ParticleScriptBindings, BurstsRoundTripWithRepeatCountsOneBelowCycles)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Burst", script);
    EmissionModule& emission = system.GetModules()->m_EmissionModule;
    // Read before any burst is in use: index 0 does not exist yet, and the call must overwrite the
    // 0x7f filler with zeros instead of failing.
    ScriptBurst zero;
    std::memset(&zero, 0x7f, sizeof(zero));
    EmissionModule_INTERNAL_CALL_GetBurst(script.Get(), 0, &zero);
    EXPECT_EQ(zero.time, 0.0f);
    EXPECT_EQ(zero.repeatCount, 0);
    EXPECT_EQ(zero.count.constantMax, 0.0f);

    // The count has to be raised before the writes, so that indices 0 to 2 name bursts in use.
    emission.SetBurstCount(3);
    for (int32_t i = 0; i < 3; ++i)
    {
        ScriptBurst burst = {};
        burst.time = float(i);
        burst.count.mode = kCurveModeConstant;
        // Counts are 10, 20 and 30 at times 0, 1 and 2, so each burst can be recognised by its
        // time and its count together.
        burst.count.constantMax = float(10 * (i + 1));
        burst.repeatCount = 0;
        burst.repeatInterval = 0.5f;
        EmissionModule_INTERNAL_CALL_SetBurst(script.Get(), i, &burst);
        // Scripts count repeats after the first firing, while the module counts all firings. A
        // repeat count of 0 is therefore stored as 1 cycle, and reading subtracts the 1 again.
        EXPECT_EQ(emission.m_Bursts[i].cycleCount, 1u);
    }
    struct Case
    {
        int32_t index;
        float time;
    };
    // With three bursts in use, a read index is pulled into 0 to 2: 5 gives the last burst, with
    // time 2, and -1 gives the first, with time 0.
    const Case cases[] = {{0, 0.0f}, {2, 2.0f}, {5, 2.0f}, {-1, 0.0f}};
    for (const Case& c : cases)
    {
        ScriptBurst back = {};
        EmissionModule_INTERNAL_CALL_GetBurst(script.Get(), c.index, &back);
        EXPECT_EQ(back.time, c.time) << c.index;
        // Rebuilds the expected count from the time: the last burst has time 2, so 10 * (2 + 1) =
        // 30.
        EXPECT_EQ(back.count.constantMax, 10.0f * (c.time + 1.0f)) << c.index;
        EXPECT_EQ(back.repeatCount, 0) << c.index;
        EXPECT_EQ(back.repeatInterval, 0.5f) << c.index;
    }
    // Reading with indices 5 and -1 must not have changed how many bursts are in use.
    EXPECT_EQ(emission.GetBurstsInUse(), 3);
}

// ---- Object references ----------------------------------------------------------------------------

TEST_F(ParticleScriptBindings, ANewMeshSourceDropsTheShapesCachedMeshAndTheSameOneKeepsIt)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Mesh", script);
    ShapeModule& shape = system.GetModules()->m_ShapeModule;
    // Two separate meshes are needed because the setter tells them apart by identity; their shape
    // does not matter.
    Mesh* a = meshtest::NewQuadMesh();
    Mesh* b = meshtest::NewQuadMesh();
    FakeScriptObject scriptA, scriptB;
    scriptA.native = a;
    scriptB.native = b;
    auto setMesh = Bound<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("TovanEngine.ParticleSystem/ShapeModule::SetMesh");
    setMesh(script.Get(), scriptA.Get());
    EXPECT_EQ(shape.m_Mesh.GetInstanceID(), a->GetInstanceID());
    struct Case
    {
        FakeScriptObject* mesh;
        bool keepsCache;
    };
    // The rows depend on their order. The shape already refers to A, so setting A again is no
    // change and keeps the cache. B is a change, and null after B is another, which also leaves
    // the reference with instance ID 0.
    const Case cases[] = {{&scriptA, true}, {&scriptB, false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        // The cache is put back by hand before each call, since an earlier row may have cleared
        // it. Only whether it survives is checked, so A will do for every row.
        shape.cachedMesh = a;
        setMesh(script.Get(), c.mesh != nullptr ? c.mesh->Get() : nullptr);
        EXPECT_EQ(shape.cachedMesh != nullptr, c.keepsCache);
        EXPECT_EQ(shape.m_Mesh.GetInstanceID(), c.mesh != nullptr ? static_cast<Mesh*>(c.mesh->native)->GetInstanceID() : 0);
    }
    // EXPECT failures do not stop the test, so the cache could still point to A here. Clearing it
    // keeps the shape from holding a pointer to a mesh destroyed just below.
    shape.cachedMesh = nullptr;
    meshtest::DestroyMesh(b);
    meshtest::DestroyMesh(a);
}

// ---- Particles --------------------------------------------------------------------------------------

TEST_F(ParticleScriptBindings, SetParticlesTakesTheSizeOnlyWithinTheArray)
{
    struct Case
    {
        int32_t size;
        size_t live;
    };
    // The array has five records. A size of -1 means all of them, and 9 is cut to 5 so that
    // nothing is read past the end. The rows share one system, so going from 5 to 0 and then to 3
    // also shows that each call replaces the particles and does not add to them.
    const Case cases[] = {{-1, 5}, {0, 0}, {3, 3}, {5, 5}, {9, 5}};
    FakeScriptObject script;
    ParticleSystem& system = Make("Set", script);
    for (const Case& c : cases)
    {
        FakeParticleArray records(5);
        for (int32_t i = 0; i < 5; ++i)
        {
            records.At(i).remainingLifetime = 1.0f;
            records.At(i).startLifetime = 2.0f;
        }
        Bound<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("TovanEngine.ParticleSystem::SetParticles")(script.Get(), records.Get(), c.size);
        EXPECT_EQ(LiveCount(system), c.live) << c.size;
    }
    EXPECT_EQ(ParticlesToSet(4, 0), 0u);
    // A negative number that reached an unsigned count would become enormous, so this pair must
    // also give 0.
    EXPECT_EQ(ParticlesToSet(-1, -1), 0u);
}

TEST_F(ParticleScriptBindings, GetParticlesCopiesNoMoreThanTheArrayOrTheLiveParticles)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Get", script);
    // Twenty-five particles lie between the two array lengths tried below, so each side gets to be
    // the limit: 10 records stop the copy at 10, while 50 records receive only 25.
    Fill(system, script, 25);
    auto get = Bound<int32_t (*)(ScriptingObjectPtr, ScriptingArrayPtr)>("TovanEngine.ParticleSystem::GetParticles");
    struct Case
    {
        int32_t length;
        int32_t copied;
    };
    const Case cases[] = {{10, 10}, {50, 25}, {0, 0}};
    for (const Case& c : cases)
    {
        FakeParticleArray out(c.length);
        EXPECT_EQ(get(script.Get(), out.Get()), c.copied) << c.length;
        for (int32_t i = 0; i < c.copied; ++i)
            EXPECT_EQ(out.At(i).position.x, float(i));
        // Records past the copy are untouched.
        for (int32_t i = c.copied; i < c.length; ++i)
            EXPECT_EQ(out.At(i).startLifetime, 0.0f);
    }
    // A null array counts as having no room: the answer is 0.
    EXPECT_EQ(get(script.Get(), nullptr), 0);
    // Reading particles does not remove them from the system.
    EXPECT_EQ(Bound<IntGetter>("TovanEngine.ParticleSystem::get_particleCount")(script.Get()), 25);
}

TEST_F(ParticleScriptBindings, CustomDataWithoutAStreamReadsZerosOnePerParticle)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Custom", script);
    Fill(system, script, 4);
    // Six slots for four particles, each holding 9: the first four must turn to zero, while the
    // fifth keeps its 9 because there is no fifth particle.
    std::vector<Vector4f> values(6, Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    EXPECT_EQ(CopyCustomDataOut(system, 1, values.data(), values.size()), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << i;
    EXPECT_EQ(values[4], Vector4f(9.0f, 9.0f, 9.0f, 9.0f));

    const std::vector<Vector4f> in = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    // Writing two values to a system of four particles is accepted, and the result counts the
    // values taken.
    EXPECT_EQ(CopyCustomDataIn(system, 0, in.data(), in.size()), 2u);
    // This time the room in the output is the limit: four particles are live, but only two slots
    // are offered.
    EXPECT_EQ(CopyCustomDataOut(system, 0, values.data(), 2), 2u);
    EXPECT_EQ(values[1], Vector4f(5, 6, 7, 8));
    // Streams 0 and 1 are accepted above. Index 2 is refused with a count of 0 and raises no
    // error.
    EXPECT_EQ(CopyCustomDataIn(system, 2, in.data(), in.size()), 0u);
}

TEST_F(ParticleScriptBindings, CurrentSize3DRepeatsXWithoutPerAxisSizes)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Size", script);
    Fill(system, script, 1);
    Particle particle;
    // A record built on the stack, not one of the system's own particles. The cast to void* tells
    // the compiler that overwriting a class object byte by byte is intended here.
    std::memset(static_cast<void*>(&particle), 0, sizeof(particle));
    particle.startSize = Vector3f(2.0f, 5.0f, 7.0f);
    particle.startLifetime = 1.0f;
    // Remaining and start lifetime are equal, so the particle is at the very start of its life.
    particle.remainingLifetime = 1.0f;
    auto size3D = Bound<void (*)(ScriptingObjectPtr, const Particle*, Vector3f*)>("TovanEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentSize3D");
    Vector3f size;
    // The switch belongs to the system, not to the record, so the same particle gives two answers:
    // (2, 2, 2) with per-axis sizes off, because x is repeated, and (2, 5, 7) with them on.
    system.GetParticles()->DisableSize3D();
    size3D(script.Get(), &particle, &size);
    EXPECT_EQ(size, Vector3f(2.0f, 2.0f, 2.0f));
    system.GetParticles()->EnableSize3D();
    size3D(script.Get(), &particle, &size);
    EXPECT_EQ(size, Vector3f(2.0f, 5.0f, 7.0f));
    // The single-number call answers with x alone, even while per-axis sizes are on.
    EXPECT_EQ(Bound<float (*)(ScriptingObjectPtr, const Particle*)>("TovanEngine.ParticleSystem/Particle::GetCurrentSize")(script.Get(), &particle), 2.0f);
}

TEST(ParticleScriptSimulate, RestartAndFixedStepCombineIntoOneFlagsWord)
{
    struct Case
    {
        bool restart;
        bool fixed;
        uint32_t flags;
    };
    // Fixed step is bit 0 and restart is bit 1, so both together give 1 | 2 = 3. The two arguments
    // are both bool and easy to swap; the middle rows would catch that.
    const Case cases[] = {{false, false, 0u}, {false, true, 1u}, {true, false, 2u}, {true, true, 3u}};
    for (const Case& c : cases)
        EXPECT_EQ(ParticleSimulateFlags(c.restart, c.fixed), c.flags);
}

// ---- Waiting for the update job ----------------------------------------------------------------------

class ParticleScriptBindingsWithJobs : public ParticleScriptBindings
{
protected:
    void SetUp() override
    {
        ParticleScriptBindings::SetUp();
        // The job system is shared: the first test that needs it creates it, and TearDown leaves
        // it running for later tests.
        if (!JobSystemExists())
            CreateJobSystem(2);
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.02f, 0.02f);
    }
    void TearDown() override
    {
        // Jobs must finish before the base class destroys the game objects, or a worker could
        // still be using a system that is being freed.
        ParticleSystem::SyncAllJobs();
        // Replaces the 0.02 step so that it does not carry over into later tests.
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
        ParticleScriptBindings::TearDown();
    }

    // A listed, playing system with its update job pending.
    ParticleSystem& MakeUpdating(const char* name, FakeScriptObject& script)
    {
        ParticleSystem& system = Make(name, script);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        // The playing state is written directly, so no play call runs and the system starts from
        // exactly these values.
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        // The update goes through the listed systems, so this has to come before UpdateLiveSystems
        // or no job would be started. Callers take the system off the list again when they are
        // done.
        system.AddToManager();
        ParticleSystem::UpdateLiveSystems(0.0);
        return system;
    }

    // Each call, made on a system with its update job pending, returns only after the job;
    // `setsScriptChange` also asks for the script-change flag.
    using Call = void (*)(ScriptingObjectPtr);
    // Call is a plain function pointer, so the lambdas passed in must not capture anything; they
    // receive the script object as their argument.
    void ExpectEachWaitsForThePendingJob(std::initializer_list<Call> calls, bool setsScriptChange)
    {
        size_t i = 0;
        for (Call call : calls)
        {
            FakeScriptObject script;
            // Each call gets a system of its own, because the call before it has already finished
            // the job on the previous one.
            ParticleSystem& system = MakeUpdating("Pending", script);
            // Without this check the test would prove nothing: a system with no job pending would
            // satisfy the expectation after the call whether or not the call waits.
            ASSERT_TRUE(system.IsJobPending()) << i;
            call(script.Get());
            EXPECT_FALSE(system.IsJobPending()) << i;
            // False means that the flag is not looked at; it does not claim that the flag stays
            // clear.
            if (setsScriptChange)
            {
                EXPECT_TRUE(system.GetState().proceduralInvalidated) << i;
            }
            // Taken off the list so that the next pass updates only its own system. The game
            // object itself lives on until TearDown.
            system.RemoveFromManager();
            ++i;
        }
    }
};

// The update job reads every main setting, so a setter that wrote without waiting would race it.
TEST_F(ParticleScriptBindingsWithJobs, MainSettingSettersReturnOnlyAfterThePendingJob)
{
    ExpectEachWaitsForThePendingJob(
        {
            [](ScriptingObjectPtr s) { Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetDuration")(s, 3.0f); },
            [](ScriptingObjectPtr s) { Bound<BoolSetter>("TovanEngine.ParticleSystem/MainModule::SetLoop")(s, false); },
            [](ScriptingObjectPtr s) { Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetSimulationSpeed")(s, 2.0f); },
            [](ScriptingObjectPtr s) { Bound<IntSetter>("TovanEngine.ParticleSystem/MainModule::SetMaxParticles")(s, 10); },
            [](ScriptingObjectPtr s) { Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetStartDelayMultiplier")(s, 0.5f); },
        },
        true);
}

// The indexed writes change what the update job reads (trigger colliders, planes, custom data,
// sprites) or the particles it moves (trigger write-back).
TEST_F(ParticleScriptBindingsWithJobs, IndexedWritesReturnOnlyAfterThePendingJob)
{
    ExpectEachWaitsForThePendingJob(
        {
            [](ScriptingObjectPtr s) {
                // The null list gives the call nothing to write back, and it must still wait for
                // the job before it returns.
                Bound<void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, int32_t)>(
                    "TovanEngine.ParticleSystemExtensionsImpl::SetTriggerParticles")(s, 2, nullptr, 0, 0);
            },
            [](ScriptingObjectPtr s) { Bound<void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("TovanEngine.ParticleSystem/TriggerModule::SetCollider")(s, 1, nullptr); },
            [](ScriptingObjectPtr s) { Bound<void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("TovanEngine.ParticleSystem/CollisionModule::SetPlane")(s, 1, nullptr); },
            [](ScriptingObjectPtr s) { Bound<void (*)(ScriptingObjectPtr, int32_t, int32_t)>("TovanEngine.ParticleSystem/CustomDataModule::SetMode")(s, 1, 1); },
            [](ScriptingObjectPtr s) { Bound<IntSetter>("TovanEngine.ParticleSystem/TextureSheetAnimationModule::RemoveSprite")(s, 0); },
        },
        false);
}

// Follows the raised minimum through real updates: a length of 0 is stored as 0.1, so the step
// never has to wrap or divide by zero, which could turn the system's time into NaN.
TEST_F(ParticleScriptBindingsWithJobs, ADurationOfZeroReadsBackTheMinimumAndTheSystemKeepsStepping)
{
    FakeScriptObject script;
    ParticleSystem& system = MakeUpdating("Zero", script);
    Bound<FloatSetter>("TovanEngine.ParticleSystem/MainModule::SetDuration")(script.Get(), 0.0f);
    EXPECT_EQ(Bound<FloatGetter>("TovanEngine.ParticleSystem::get_duration")(script.Get()), 0.1f);
    for (int frame = 0; frame < 3; ++frame)
    {
        ParticleSystem::UpdateLiveSystems(0.0);
        // The job may still be advancing the system, so its time is read only after the sync.
        ParticleSystem::SyncAllJobs();
        EXPECT_TRUE(std::isfinite(system.GetState().time)) << frame;
        EXPECT_LE(system.GetState().time, 0.1f) << frame;
    }
    system.RemoveFromManager();
}
