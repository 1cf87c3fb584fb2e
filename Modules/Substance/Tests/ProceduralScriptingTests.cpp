// What scripts reach of procedural materials: input lookup, the rounding and clamping of set
// values, the visibility conditions, presets, and the pending-rebuild accounting the waits rely on.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/Scripting/ProceduralPresets.h"
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include "Modules/Substance/Scripting/VisibleIf.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// The scalars go straight into the input, without the rounding or clamping that
// StoreSubstanceInputValue applies, so a test can start from a value no setter would store, such
// as 2.7 in an input of internal type 4. Flags, bounds, label, condition and identifier keep their
// defaults until the test sets them.
SubstanceInput MakeInput(const char* name, int32_t internalType, int32_t type, float x = 0, float y = 0, float z = 0, float w = 0)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.type = type;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    input.value.scalar[2] = z;
    input.value.scalar[3] = w;
    return input;
}

// Gives the tests a material named Stone with no inputs added. The name matters: the expected
// warnings and the preset's package address spell it out.
class ProceduralScriptingTest : public testing::Test
{
protected:
    // The order counts: the main thread is marked and the texture and object environments are
    // prepared before the material is created.
    void SetUp() override
    {
        SetMainThreadId();
        texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel();
        material = NewObject<ProceduralMaterial>();
        material->SetName("Stone");
    }
    void TearDown() override { DestroySingleObject(material); }

    // Returns a reference into the material's own data, so what a test pushes is what the getters
    // and setters then see. An element obtained through back() should not be kept across a later
    // push_back, which may move the array.
    dynamic_array<SubstanceInput>& Inputs() { return material->GetDataForWriting().m_Inputs; }

    ProceduralMaterial* material = nullptr;
};

TEST_F(ProceduralScriptingTest, SetValuesAreRoundedClampedAndSaturated)
{
    struct Case
    {
        int32_t internalType;
        bool clamped;
        float minimum, maximum;
        float set;
        float stored;
    };
    const float kHuge = 3.4028235e38f;
    // For internal type 4 the expected values follow from adding one half and cutting toward zero:
    // 2.6 becomes 3.1 and then 3, while -2.6 becomes -2.1 and then -2. The bounds are cut without
    // the half, so 0.9 and 3.9 act as 0 and 3. Values beyond the integer range stop at its limits,
    // and NaN gives 0. Since a float cannot hold INT_MAX exactly, float(INT_MAX) is 2147483648.
    const Case cases[] = {
        {4, false, -kHuge, kHuge, 2.6f, 3.0f},
        {4, false, -kHuge, kHuge, -2.6f, -2.0f},
        {4, true, 0.9f, 3.9f, 5.0f, 3.0f},
        {4, true, 0.9f, 3.9f, -1.0f, 0.0f},
        // Default bounds are the whole float range: they saturate to the 32-bit limits.
        {4, true, -kHuge, kHuge, 7.4f, 7.0f},
        {4, false, -kHuge, kHuge, NAN, 0.0f},
        {4, false, -kHuge, kHuge, 1e30f, float(INT_MAX)},
        {4, false, -kHuge, kHuge, -1e30f, float(INT_MIN)},
        {0, true, 0.25f, 0.75f, 0.9f, 0.75f},
        {0, true, 0.25f, 0.75f, 0.1f, 0.25f},
        {0, false, 0.25f, 0.75f, 0.9f, 0.9f},
    };
    for (const Case& c : cases)
    {
        SubstanceInput input = MakeInput("v", c.internalType, 1);
        // Bounds take effect only with this flag: 0.9 against a maximum of 0.75 is stored as 0.75
        // with it and stays 0.9 without it.
        input.flags = c.clamped ? uint32_t(kInputClamped) : 0u;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        ProceduralValue value;
        value.components[0] = c.set;
        StoreSubstanceInputValue(input, value);
        // Exact comparison is fine here, because an expected value is either a bound, the value
        // passed in or a whole number that a float holds exactly.
        EXPECT_EQ(input.value.scalar[0], c.stored) << c.internalType << " " << c.set;
    }
}

// StoreSubstanceInputValue returns whether the input counts as changed. Numbers are compared with
// the stored value, but a texture assignment reports a change even when the id is the same.
TEST_F(ProceduralScriptingTest, ChangeDetectionEnumsAndTextures)
{
    SubstanceInput number = MakeInput("n", 0, 1, 0.5f);
    ProceduralValue same;
    same.components[0] = 0.5f;
    EXPECT_FALSE(StoreSubstanceInputValue(number, same)) << "the same float is no change";

    SubstanceInput texture = MakeInput("t", 5, kProceduralInputTexture);
    ProceduralValue picture;
    picture.textureId = 42;
    EXPECT_TRUE(StoreSubstanceInputValue(texture, picture));
    EXPECT_TRUE(StoreSubstanceInputValue(texture, picture)) << "the same texture again still counts";

    // An enum input stores the item's value, not its index. The items here are 5 and 9, so 7
    // matches neither and the first item's 5 is what must be stored.
    SubstanceInput choice = MakeInput("e", 4, kProceduralInputEnum, 5.0f);
    choice.enumValues.resize(2);
    choice.enumValues[0].value = 5;
    choice.enumValues[1].value = 9;
    ProceduralValue unknown;
    unknown.components[0] = 7.0f;
    StoreSubstanceInputValue(choice, unknown);
    EXPECT_EQ(choice.value.scalar[0], 5.0f) << "a value no item has becomes the first item's";
}

// The label "second" sits on the earlier input and the name "second" on the later one, so a single
// pass that accepted either would return 1. Getting 2 shows that names are searched before labels
// count.
TEST_F(ProceduralScriptingTest, NamesWinOverLabelsAndEnumIndicesAreChecked)
{
    Inputs().push_back(MakeInput("first", 0, 1, 1.0f));
    Inputs().back().label = "second";
    Inputs().push_back(MakeInput("second", 0, 1, 2.0f));
    EXPECT_EQ(GetProceduralFloat(*material, "second"), 2.0f);
    EXPECT_EQ(GetProceduralFloat(*material, "missing"), 0.0f);

    // Scripts use item indices while the input holds item values: the stored 3 reads back as index
    // 0, and setting index 1 stores 6.
    SubstanceInput choice = MakeInput("mode", 4, kProceduralInputEnum, 3.0f);
    choice.enumValues.resize(2);
    choice.enumValues[0].value = 3;
    choice.enumValues[1].value = 6;
    Inputs().push_back(choice);
    // Valid indices for two items are 0 and 1. A refused index must leave the stored value alone,
    // which the next line checks.
    EXPECT_FALSE(SetProceduralEnum(*material, "mode", 2)) << "index = count";
    EXPECT_EQ(GetProceduralEnum(*material, "mode"), 0);
    EXPECT_TRUE(SetProceduralEnum(*material, "mode", 1));
    EXPECT_EQ(GetProceduralEnum(*material, "mode"), 1);
    // The mode input is third in the list, after the two number inputs. A successful set must also
    // mark it as altered.
    EXPECT_EQ(Inputs()[2].flags & kInputAltered, kInputAltered);
}

TEST_F(ProceduralScriptingTest, BakeAndDiscardMaterialsRefuseSettersWithAWarning)
{
    Inputs().push_back(MakeInput("level", 0, 1, 1.0f));
    // In this loading mode the setter must leave the stored 1 untouched and say so in the log;
    // reading the input still works.
    material->GetDataForWriting().m_LoadingBehavior = kLoadingBakeAndDiscard;
    LogCapture log;
    ProceduralValue value;
    value.components[0] = 4.0f;
    SetProceduralInput(*material, "level", value);
    EXPECT_EQ(GetProceduralFloat(*material, "level"), 1.0f);
    EXPECT_TRUE(log.Contains("ProceduralMaterial Stone is in 'BakeAndDiscard' mode and its inputs cannot be set."));
}

// Covers operators, component access and failure handling in one table. Most failures resolve to
// visible, so a faulty condition does not hide a property from the user.
TEST_F(ProceduralScriptingTest, VisibleIfExpressions)
{
    Inputs().push_back(MakeInput("useColor", 4, kProceduralInputBoolean, 1.0f));
    Inputs().push_back(MakeInput("size", 4, 1, 1024.0f));
    Inputs().push_back(MakeInput("tint", 2, 1, 0.1f, 0.2f, 0.75f));
    Inputs().push_back(MakeInput("level", 0, 1, 0.0f));
    Inputs().push_back(MakeInput("a", 0, 1, 2.0f));
    Inputs().push_back(MakeInput("pair", 1, 1, 1.0f, 2.0f));
    struct Case
    {
        const char* expression;
        bool visible;
        const char* message;  // null: nothing logged
    };
    // An unreadable tail is reported, but what came before it still decides: "input.a > 3 ;"
    // compares 2 with 3 and hides. An unclosed "(input.a > 3" fails during evaluation instead and
    // shows. Division groups from the left, so 8 / 2 / 2 is 2, not 8. A minus after an operand or
    // closing parenthesis subtracts; at the start it is a sign. NaN counts as true and differs
    // from itself, hence the two 0/0 rows.
    const Case cases[] = {
        {"input.useColor", true, nullptr},
        {"!input.useColor", false, nullptr},
        {"input.size > 512 && input.size <= 2048", true, nullptr},
        {"input.size > 2048", false, nullptr},
        {"input.tint.z >= 0.5", true, nullptr},
        {"input[\"tint\"].z >= 0.5", true, nullptr},
        {"input.tint.y >= 0.5", false, nullptr},
        {"input.pair.z > 0", true, "ProceduralInput VisibleIf evaluator error: component z does not exist for input pair."},
        {"-1 < input.level", true, nullptr},
        {"input.a - 1 == 1", true, nullptr},
        {"(input.a) - 1 == 1", true, nullptr},
        {"1 + 2 * 3 == 7", true, nullptr},
        {"8 / 2 / 2 == 2", true, nullptr},
        {"input.missing", true, nullptr},
        // The suffix of an unknown name stays unread: it ends the scan.
        {"input.missing.x && false", true, "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression: .x && false"},
        {"input.a > 1)", true, "ProceduralInput VisibleIf evaluator error: mismatched parentheses."},
        {"(input.a > 3", true, "ProceduralInput VisibleIf evaluator error: unrecognized operand during RPN evaluation."},
        {"input.a > 3 ;", false, "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression:  ;"},
        {"1 2", true, "ProceduralInput VisibleIf evaluator error: too many operands left in the stack at the end of RPN evaluation."},
        {"1 +", true, "ProceduralInput VisibleIf evaluator error: not enough operands during RPN evaluation."},
        {"()", true, nullptr},
        {"true || 1/0", true, nullptr},
        {"false || 0/0", true, nullptr},
        {"0/0 != 0/0", true, nullptr},
        {"2 == [2]", true, nullptr},
        // A reference whose closing characters are missing reads as nothing matched.
        {"input[\"a\"", true, "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression: input[\"a\""},
        {"input.a > 1 && input[\"a\"", true, "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression:  input[\"a\""},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps one expression's messages from satisfying or failing
        // the check of the next.
        LogCapture log;
        EXPECT_EQ(EvaluateVisibleIf(c.expression, Inputs()), c.visible) << c.expression;
        // Rows with a message only require that it appears, so further messages are allowed; rows
        // without one require an empty log.
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.expression << "\n" << log.All();
        else
            EXPECT_EQ(log.Entries().size(), 0u) << c.expression << "\n" << log.All();
    }
}

TEST_F(ProceduralScriptingTest, VisibilityOfAPropertyByName)
{
    Inputs().push_back(MakeInput("flag", 4, kProceduralInputBoolean, 0.0f));
    Inputs().push_back(MakeInput("shown", 0, 1));
    Inputs().back().visibleIf = "input.flag";
    // One capture serves all the calls, so the check for an empty log has to come before the
    // lookup of "nothing", which logs a warning. An unknown property is still reported as visible.
    LogCapture log;
    EXPECT_TRUE(IsProceduralPropertyVisible(*material, "flag")) << "no condition";
    EXPECT_FALSE(IsProceduralPropertyVisible(*material, "shown"));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_TRUE(IsProceduralPropertyVisible(*material, "nothing"));
    EXPECT_TRUE(log.Contains("ProceduralMaterial Stone does not have an input named or labeled 'nothing'."));
}

TEST_F(ProceduralScriptingTest, LongTextsAreCutToTheMessageBuffer)
{
    // The readable part is just "1", which leaves one non-zero operand: the property is visible
    // and the unread tail is the only thing to report. The two searches place the cut loosely,
    // with at least 900 but fewer than 1100 semicolons kept in a row, so the test does not depend
    // on the exact length of the message prefix.
    const std::string tail(3000, ';');
    LogCapture log;
    EXPECT_TRUE(EvaluateVisibleIf(("1 " + tail).c_str(), Inputs()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.All().find(std::string(1100, ';')), std::string::npos);
    EXPECT_NE(log.All().find(std::string(900, ';')), std::string::npos);
}

// The identifier 3000000000 is above the signed 32-bit maximum of 2147483647, so an export that
// printed it as signed would show -1294967296. The seed of 2.7 is written past the setter, which
// would have rounded it to 3.
void AddPresetInputs(dynamic_array<SubstanceInput>& inputs)
{
    inputs.push_back(MakeInput("tint", 2, 1, 0.5f, 0.25f, 1.0f));
    inputs.back().internalIdentifier = 3000000000u;
    inputs.push_back(MakeInput("$randomseed", 4, 1, 2.7f));
    inputs.back().internalIdentifier = 7;
    inputs.push_back(MakeInput("picture", 5, kProceduralInputTexture));
    inputs.back().internalIdentifier = 9;
}

TEST_F(ProceduralScriptingTest, ThePresetTextOfAThreeInputMaterial)
{
    AddPresetInputs(Inputs());
    const core::string preset = GetProceduralPreset(*material);
    // Numbers of internal type 2 are written with six decimals, one per component. The seed's 2.7
    // is cut to 2 rather than rounded, and the texture input keeps its line with an empty value.
    const std::string expected =
        "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
        " <sbspreset pkgurl=\"pkg://Stone/Stone\" description=\"Exported from Tovan\" label=\"tovan\">\n"
        " <presetinput identifier=\"tint\" uid=\"3000000000\" type=\"2\" value=\"0.500000,0.250000,1.000000\"/>\n"
        " <presetinput identifier=\"$randomseed\" uid=\"7\" type=\"4\" value=\"2\"/>\n"
        " <presetinput identifier=\"picture\" uid=\"9\" type=\"5\" value=\"\"/>\n"
        " </sbspreset>\n"
        "</sbspresets>\n";
    EXPECT_EQ(std::string(preset.c_str()), expected);
    // The position is zero-based: 42 characters come before the line break, which is itself the
    // 43rd.
    EXPECT_EQ(std::string(preset.c_str()).find('\n'), 42u) << "a first line of 43 characters";
}

// Lines that do not fit are passed over without failing the whole preset, so the call returns true
// even though several of them change nothing.
TEST_F(ProceduralScriptingTest, APresetIsReadBackLineByLine)
{
    AddPresetInputs(Inputs());
    Inputs().push_back(MakeInput("$outputsize", 8, 1, 9.0f, 9.0f));
    Inputs().push_back(MakeInput("mytype", 0, 1, 1.0f));
    Inputs().push_back(MakeInput("count", 4, 1, 1.0f));
    // Inputs are matched by identifier: the tint line carries uid 1 while the input has
    // 3000000000, and other lines have no uid at all. "1,2" offers two values to a one-component
    // input and is ignored. The line after the closing sbspreset tag is not applied, so count does
    // not become 8.
    const std::string text =
        "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
        " <presetinput identifier=\"tint\" uid=\"1\" type=\"2\" value=\"0.1,0.2,0.3\"/>\n"
        " <presetinput identifier=\"$randomseed\" type=\"4\" value=\"11\"/>\n"
        " <presetinput identifier=\"$outputsize\" type=\"8\" value=\"10,10\"/>\n"
        " <presetinput identifier=\"mytype\" type=\"0\" value=\"5\"/>\n"
        " <presetinput identifier=\"count\" type=\"4\" value=\"1,2\"/>\n"
        " <presetinput identifier=\"picture\" type=\"5\" value=\"\"/>\n"
        " </sbspreset>\n"
        " <presetinput identifier=\"count\" type=\"4\" value=\"8\"/>\n";
    ASSERT_TRUE(SetProceduralPreset(*material, core::string(text.c_str())));
    EXPECT_FLOAT_EQ(GetProceduralFloat(*material, "tint"), 0.1f);
    float tint[4];
    // GetProceduralFloat yields only the first component, so the third one has to be read through
    // the vector getter.
    GetProceduralVector(*material, "tint", tint);
    EXPECT_FLOAT_EQ(tint[2], 0.3f);
    EXPECT_EQ(GetProceduralFloat(*material, "$randomseed"), 11.0f);
    EXPECT_EQ(GetProceduralFloat(*material, "$outputsize"), 9.0f) << "never applied";
    EXPECT_EQ(GetProceduralFloat(*material, "mytype"), 1.0f) << "the type search stops inside the identifier";
    EXPECT_EQ(GetProceduralFloat(*material, "count"), 1.0f) << "wrong component count, then a line after the end";

    // Without a formatversion attribute the text is rejected as a whole: the call returns false
    // and the otherwise valid count line is not applied.
    const std::string noVersion = "<sbspresets count=\"1\">\n <presetinput identifier=\"count\" type=\"4\" value=\"3\"/>\n";
    EXPECT_FALSE(SetProceduralPreset(*material, core::string(noVersion.c_str())));
    EXPECT_EQ(GetProceduralFloat(*material, "count"), 1.0f);
}

TEST_F(ProceduralScriptingTest, PresetNumbersOutsideTheIntegerRangeSaturate)
{
    Inputs().push_back(MakeInput("count", 4, 1, 1.0f));
    struct Case
    {
        const char* value;
        float stored;
    };
    // The rows share one input, and their expected values all differ, so a preset that changed
    // nothing could not pass on the previous row's result. 1e39 is already beyond the float range,
    // yet it must end at the integer limit. -2.7 gives -2 whether it is cut directly or has one
    // half added first.
    for (const Case& c : {Case{"nan", 0.0f}, Case{"1e39", float(INT_MAX)}, Case{"-1e39", float(INT_MIN)}, Case{"-2.7", -2.0f}})
    {
        const std::string text = std::string("<sbspresets formatversion=\"1.0\">\n <presetinput identifier=\"count\" type=\"4\" value=\"") + c.value + "\"/>\n";
        ASSERT_TRUE(SetProceduralPreset(*material, core::string(text.c_str())));
        EXPECT_EQ(GetProceduralFloat(*material, "count"), c.stored) << c.value;
    }
}

TEST_F(ProceduralScriptingTest, PresetAttributeValuesSplitAtCommas)
{
    struct Case
    {
        const char* line;
        int32_t count;
    };
    dynamic_array<core::string> items(kMemTempAlloc);
    // A trailing comma adds no item, so "1,2," gives 2, while a leading comma does add an empty
    // one, so ",1" also gives 2. Empty quotes, a missing opening quote and a missing attribute all
    // give 0.
    for (const Case& c : {Case{"value=\"1,2,\"", 2}, Case{"value=\",1\"", 2}, Case{"value=\"\"", 0}, Case{"value=", 0}, Case{"nothing", 0}})
        EXPECT_EQ(ReadPresetAttributeValues("value", core::string(c.line), items), c.count) << c.line;
    // The last row of the loop found nothing, so the line with the leading comma is read again
    // before its first item is inspected.
    ReadPresetAttributeValues("value", core::string("value=\",1\""), items);
    EXPECT_TRUE(items[0].empty());
}

// Adds a running system to the material fixture. The material is created before the system and
// destroyed after it, so the system does not outlive a material it may still refer to.
class ProceduralWaitTest : public ProceduralScriptingTest
{
protected:
    void SetUp() override
    {
        ProceduralScriptingTest::SetUp();
        CreateSubstanceSystem();
        system = GetSubstanceSystem();
    }
    void TearDown() override
    {
        DestroySubstanceSystem();
        ProceduralScriptingTest::TearDown();
    }
    SubstanceSystem* system = nullptr;
};

TEST_F(ProceduralWaitTest, TwoGenerationsMeetingInOneDeliveryBringTheCountBackToZero)
{
    // The state that two finished generations would leave behind is built by hand, without any
    // work for the worker: the material's count, its delivery entry and the system's output total.
    material->SetPendingRebuildCount(2);
    SubstanceDeliveryEntry& entry = system->pendingDeliveries[material->GetInstanceID()];
    // The rebuild count must fall by the number of generations, not of outputs. One output is
    // delivered here, and subtracting 1 instead of 2 would leave the material waiting for a
    // generation that has already finished.
    entry.generations = 2;
    entry.outputs.push_back(SubstanceDelivery{0, SubstanceKitImage{TOVAN_MALLOC(kMemSubstance, 16), 2, 2, 0, 0, 1}});
    // Has to match the single output pushed above, because delivery lowers this total for what it
    // hands over and the check below expects exactly 0.
    system->pendingOutputs.store(1);
    system->Update(false);
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
    EXPECT_EQ(system->pendingOutputs.load(), 0);
    // With the totals back at zero this has nothing to wait for and must return.
    system->WaitForAll();
}

TEST_F(ProceduralWaitTest, AStuckCountEndsTheWaitsWhenNothingIsLeftToDo)
{
    // No command was queued to go with the count, so nothing will ever lower it. The wait has to
    // notice that the system is idle, reset the count and warn with the old value, 3.
    material->SetPendingRebuildCount(3);
    LogCapture log;
    system->WaitForMaterial(*material);
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
    EXPECT_TRUE(log.Contains("ProceduralMaterial Stone still counted 3 pending rebuilds"));

    // The same stuck state, now met through freezing, which must also come to an end and leave the
    // count at 0.
    material->SetPendingRebuildCount(1);
    FreezeAndReleaseSourceData(*material);
    EXPECT_TRUE(material->IsFrozen());
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
}

TEST_F(ProceduralWaitTest, AFrozenAnimatedMaterialLeavesTheAnimatedListAndSkipsAnimation)
{
    material->GetDataForWriting().m_Flags |= kMaterialAnimated;
    Inputs().push_back(MakeInput("$time", 0, 1));
    system->AddAnimatedMaterial(*material);
    ASSERT_EQ(system->animatedMaterials.size(), 1u);
    FreezeAndReleaseSourceData(*material);
    EXPECT_TRUE(system->animatedMaterials.empty());
    // Started after the freeze, so that only messages from the two calls below are counted; both
    // must do nothing and stay silent.
    LogCapture log;
    UpdateAnimationTime(*material, 5.0f);
    system->QueueSubstance(*material, false);
    EXPECT_EQ(GetProceduralFloat(*material, "$time"), 0.0f);
    // The queue belongs to the main thread, so the test can read it directly without a lock.
    EXPECT_TRUE(system->workerQueue.empty());
    EXPECT_EQ(log.Entries().size(), 0u);
}
TEST_F(ProceduralWaitTest, PlayingUpdatesFeedTheTimeToAnimatedMaterialsAndDropGoneOnes)
{
    material->GetDataForWriting().m_Flags |= kMaterialAnimated;
    Inputs().push_back(MakeInput("$time", 0, 1));
    system->AddAnimatedMaterial(*material);
    // Pushed straight into the list, as there is no material to pass to AddAnimatedMaterial. The
    // list now holds two ids and must be down to the live one after the walk.
    system->animatedMaterials.push_back(987654321);  // a material that no longer resolves
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float now = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    // A last time after the current one: the next walk takes the current time whatever it is.
    material->SetLastAnimationTime(now + 1000.0f);

    // The playing state is global, so it is put back before the final checks. Nothing in between
    // uses an ASSERT, which could leave the test early and skip the restore.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(false);
    system->Update(false);
    EXPECT_EQ(material->GetLastAnimationTime(), now + 1000.0f) << "no animation while the world is not playing";
    SetIsWorldPlaying(true);
    // The world is playing now, so only the argument can hold the animation back. The first two
    // updates must leave the last time at now + 1000; the third is the one that replaces it.
    system->Update(true);
    EXPECT_EQ(material->GetLastAnimationTime(), now + 1000.0f) << "the skip argument skips it";
    system->Update(false);
    SetIsWorldPlaying(wasPlaying);
    EXPECT_EQ(material->GetLastAnimationTime(), now);
    EXPECT_EQ(GetProceduralFloat(*material, "$time"), now);
    // Checking the remaining id as well as the size shows that the walk removed the unresolved
    // entry and not the live material.
    EXPECT_EQ(system->animatedMaterials.size(), 1u);
    EXPECT_EQ(system->animatedMaterials[0], material->GetInstanceID());
}

} // namespace
