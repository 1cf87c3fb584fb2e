// Sources read from files of the independent writer in every stored version, the consistency
// rules, and the custom curves.
#include "Modules/Audio/AudioSource.h"

#include <cstring>
#include <string>
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace audiotests
{
namespace
{
// Describes one curve field for the writer. Its member names must match the keys that Curve writes
// into the values.
std::string CurveField(const std::string& name)
{
    return R"({"name": ")" + name + R"(", "type": "AnimationCurve", "version": 2, "fields": [
        {"name": "m_Curve", "type": "vector", "align": true, "array": {"type": "Keyframe", "version": 2, "fields": [
            {"name": "time", "type": "float"}, {"name": "value", "type": "float"},
            {"name": "inSlope", "type": "float"}, {"name": "outSlope", "type": "float"}]}},
        {"name": "m_PreInfinity", "type": "int"}, {"name": "m_PostInfinity", "type": "int"}, {"name": "m_RotationOrder", "type": "int"}]})";
}

const char* const kBehaviourFields = R"({"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true})";

// This layout has a rolloff factor but neither curves nor a maximum distance, so the upgrade has
// to build the rolloff curve itself.
const char* const kVersion1Fields = R"({"name": "m_audioClip", "type": "PPtr<AudioClip>"}, {"name": "m_PlayOnAwake", "type": "bool", "align": true},
    {"name": "m_Volume", "type": "float"}, {"name": "m_Pitch", "type": "float"}, {"name": "m_MinVolume", "type": "float"},
    {"name": "m_MaxVolume", "type": "float"}, {"name": "m_RolloffFactor", "type": "float"}, {"name": "Loop", "type": "bool", "align": true})";

// Versions 2, 3 and 4 are all written with this layout. The files differ in the version number, so
// a different result after reading comes from the upgrade rules and not from the fields. In a run
// of bools only the last carries the align flag, so padding comes once, after the run; a bool
// added at the end must take the flag over.
std::string CurrentFields()
{
    // Despite the type name, a property name is stored as an integer id and not as characters,
    // which is why the values give {"id": 7}.
    const char* const kPropertyName = R"("type": "string", "fields": [{"name": "id", "type": "int", "align": true}])";
    return std::string(R"({"name": "OutputAudioMixerGroup", "type": "PPtr<AudioMixerGroup>"}, {"name": "m_audioClip", "type": "PPtr<AudioClip>"},
        {"name": "m_PlayOnAwake", "type": "bool", "align": true}, {"name": "m_Volume", "type": "float"}, {"name": "m_Pitch", "type": "float"},
        {"name": "Loop", "type": "bool"}, {"name": "Mute", "type": "bool"}, {"name": "Spatialize", "type": "bool"},
        {"name": "SpatializePostEffects", "type": "bool", "align": true}, {"name": "Priority", "type": "int"},
        {"name": "DopplerLevel", "type": "float"}, {"name": "MinDistance", "type": "float"}, {"name": "MaxDistance", "type": "float"},
        {"name": "Pan2D", "type": "float"}, {"name": "rolloffMode", "type": "int"}, {"name": "BypassEffects", "type": "bool"},
        {"name": "BypassListenerEffects", "type": "bool"}, {"name": "BypassReverbZones", "type": "bool", "align": true}, )") +
           CurveField("rolloffCustomCurve") + ", " + CurveField("panLevelCustomCurve") + ", " + CurveField("spreadCustomCurve") + ", " +
           CurveField("reverbZoneMixCustomCurve") +
           R"(, {"name": "m_ExtensionPropertyValues", "type": "vector", "align": true, "array": {"type": "ExtensionPropertyValue", "fields": [
               {"name": "extensionName", )" + kPropertyName + R"(}, {"name": "propertyName", )" + kPropertyName + R"(},
               {"name": "propertyValue", "type": "float"}]}})";
}

// Joins fields and values into a file with one object of id 1, the id that Read asks for. The
// values are bare name and value pairs without outer braces, and must not be empty, because a
// comma is written before them. Fields such as Mute may go without a value.
std::string SourceFile(int version, const std::string& fields, const std::string& values)
{
    return R"({"types": [{"classID": 82, "className": "AudioSource", "version": )" + std::to_string(version) + R"(, "fields": [)" +
           kBehaviourFields + ", " + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, )" + values + "}}]}";
}

// The three numbers after the keys must equal what the engine writes for its own curves, since the
// version 4 test compares whole objects byte by byte.
std::string Curve(const std::string& keys)
{
    return R"({"m_Curve": [)" + keys + R"(], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4})";
}

// The values every current-layout test stores, with the spread curve given.
// The rolloff curve ends at `rolloffEnd` with an in-slope of -100 / `rolloffEnd`.
std::string CurrentValues(float maxDistance, const std::string& spreadKeys, float rolloffEnd = -1.0f)
{
    // A negative end stands for the maximum distance. A caller that passes a maximum of 0 must
    // give an end of its own: -100 / 0 would be written as -inf, which is no JSON number.
    if (rolloffEnd < 0.0f)
        rolloffEnd = maxDistance;
    // With a maximum of 50 the rolloff's last key lies at time 50 with an in-slope of -2. With an
    // end of 1 it lies at 1 with a slope of -100, the same curve already normalised.
    return R"("m_PlayOnAwake": 1, "m_Volume": 0.75, "m_Pitch": 1.5, "Loop": 1, "Priority": 100, "DopplerLevel": 2, "MinDistance": 2,
        "MaxDistance": )" + std::to_string(maxDistance) + R"(, "Pan2D": -0.5, "rolloffMode": 1, "BypassReverbZones": 1,
        "rolloffCustomCurve": )" + Curve(R"({"time": 0, "value": 1}, {"time": )" + std::to_string(rolloffEnd) + R"(, "value": 0, "inSlope": )" +
                                          std::to_string(-100.0f / rolloffEnd) + "}") +
           R"(, "panLevelCustomCurve": )" + Curve(R"({"time": 0, "value": 0.5})") + R"(, "spreadCustomCurve": )" + Curve(spreadKeys) +
           R"(, "reverbZoneMixCustomCurve": )" + Curve(R"({"time": 0, "value": 1})") +
           R"(, "m_ExtensionPropertyValues": [{"extensionName": {"id": 7}, "propertyName": {"id": 9}, "propertyValue": 0.25}])";
}
} // namespace

// Holds one source made straight from NewObject, so that its settings come from the file read into
// it or from the test's own calls. It is destroyed before the base fixture is taken down.
class AudioSourceStoredForm : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        source = NewObject<AudioSource>();
    }
    void TearDown() override
    {
        DestroySingleObject(source);
        AudioSourceTest::TearDown();
    }
    // Has the Python writer turn the description into bytes, opens them in memory and reads object
    // 1 into the target. The buffer outlives the SerializedFile, which is released before the
    // function returns. Consistency rules are left to the tests, which call CheckConsistency where
    // they need it. A failed ASSERT leaves only this helper.
    void Read(AudioSource& target, const std::string& description)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, target));
        serialized->Release();
    }
    AudioSource* source = nullptr;
};

TEST_F(AudioSourceStoredForm, Version1RolloffBecomesACustomCurveOverNormalisedDistance)
{
    Read(*source, SourceFile(1, kVersion1Fields,
                      R"("m_Volume": 1, "m_Pitch": 1, "m_MinVolume": 0, "m_MaxVolume": 1, "m_RolloffFactor": 1)"));
    EXPECT_TRUE(source->GetUpgradedFromOldVersion());
    EXPECT_EQ(source->GetRolloffMode(), kRolloffCustom);
    const AnimationCurve& curve = source->GetCurve(kCustomRolloffCurve);
    ASSERT_EQ(curve.GetKeyCount(), 15);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    // Keys 1 to 13 double the distance from 0.1 on, up to 0.1 x 4096 = 409.6, which is 0.8192 of
    // 500. The next doubling, 819.2, would pass the end, so the last key sits at 1 instead. The
    // value is 1 / d capped at 1: at 0.8 the quotient 1.25 becomes 1, at 1.6 it is 0.625.
    float d = 0.1f;
    for (int i = 1; i < 14; ++i, d *= 2.0f)
    {
        EXPECT_NEAR(curve.GetKey(i).time, d / 500.0f, 1e-7f) << i;
        EXPECT_NEAR(curve.GetKey(i).value, std::min(1.0f, 1.0f / d), 1e-6f) << i;
    }
    EXPECT_NEAR(curve.GetKey(13).time, 0.8192f, 1e-6f);
    EXPECT_EQ(curve.GetKey(14).time, 1.0f);
    EXPECT_NEAR(curve.GetKey(14).value, 1.0f / 500.0f, 1e-7f);
}

TEST_F(AudioSourceStoredForm, Version2CurvesOverWorldDistanceAreNormalised)
{
    Read(*source, SourceFile(2, CurrentFields(), CurrentValues(50, R"({"time": 0, "value": 0, "outSlope": 0.02}, {"time": 50, "value": 1, "inSlope": 0.02})")));
    EXPECT_TRUE(source->GetUpgradedFromOldVersion());
    const AnimationCurve& spread = source->GetCurve(kSpreadCurve);
    ASSERT_EQ(spread.GetKeyCount(), 2);
    EXPECT_EQ(spread.GetKey(0).time, 0.0f);
    // Dividing the times by the maximum distance of 50 means multiplying the slopes by 50 to keep
    // the shape: 0.02 becomes 1, and the rolloff's -2 becomes -100.
    EXPECT_FLOAT_EQ(spread.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(spread.GetKey(1).inSlope, 1.0f);
    EXPECT_FLOAT_EQ(source->GetCurve(kCustomRolloffCurve).GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(source->GetCurve(kCustomRolloffCurve).GetKey(1).inSlope, -100.0f);
}

TEST_F(AudioSourceStoredForm, AVersion2SourceWithNoMaximumDistanceKeepsItsCurves)
{
    // With a maximum distance of 0 there is nothing to divide by, so the key at 50 must stay where
    // it is. The rolloff end of 1 is passed because it cannot be taken from the maximum here.
    Read(*source, SourceFile(2, CurrentFields(), CurrentValues(0, R"({"time": 0, "value": 0}, {"time": 50, "value": 1})", 1.0f)));
    const AnimationCurve& spread = source->GetCurve(kSpreadCurve);
    ASSERT_EQ(spread.GetKeyCount(), 2);
    EXPECT_EQ(spread.GetKey(1).time, 50.0f);
}

TEST_F(AudioSourceStoredForm, AnOldSourceOfA2DClipStays2DAndOutsideReverbZones)
{
    Read(*source, SourceFile(3, CurrentFields(), CurrentValues(50, R"({"time": 0, "value": 0})")));
    ASSERT_TRUE(source->GetUpgradedFromOldVersion());
    source->SetAudioClip(clip); // m_Legacy3D false
    // The clip has to be set before this call, since it is the clip that says the sound is 2D. The
    // file stored a blend of 0.5 and a reverb mix of 1, and both drop to 0.
    source->CheckConsistency();
    EXPECT_EQ(source->GetSpatialBlend(), 0.0f);
    EXPECT_EQ(source->GetReverbZoneMix(), 0.0f);

    // The same data at the current version is left as stored.
    AudioSource* current = NewObject<AudioSource>();
    Read(*current, SourceFile(4, CurrentFields(), CurrentValues(50, R"({"time": 0, "value": 0})")));
    EXPECT_FALSE(current->GetUpgradedFromOldVersion());
    current->SetAudioClip(clip);
    current->CheckConsistency();
    EXPECT_EQ(current->GetSpatialBlend(), 0.5f);
    EXPECT_EQ(current->GetReverbZoneMix(), 1.0f);
    DestroySingleObject(current);
}

TEST_F(AudioSourceStoredForm, TheIndependentWritersVersion4ReadsAsTheEnginesOwn)
{
    // Version 4 curves are stored over normalised distance, so the rolloff ends at 1 while the
    // maximum distance is 50.
    Read(*source, SourceFile(4, CurrentFields(), CurrentValues(50, R"({"time": 0, "value": 0.25})", 1.0f)));
    EXPECT_EQ(source->GetVolume(), 0.75f);
    EXPECT_EQ(source->GetPitch(), 1.5f);
    EXPECT_TRUE(source->GetLoop());
    EXPECT_EQ(source->GetPriority(), 100);
    EXPECT_EQ(source->GetMaxDistance(), 50.0f);
    EXPECT_EQ(source->GetPanStereo(), -0.5f);
    EXPECT_EQ(source->GetRolloffMode(), kRolloffLinear);
    EXPECT_TRUE(source->GetBypassReverbZones());
    // The spread curve holds a fraction of a full circle: 0.25 x 360 = 90 degrees.
    EXPECT_EQ(source->GetSpread(), 90.0f);
    float value = 0;
    EXPECT_TRUE(source->ReadExtensionProperty(7, 9, &value));
    EXPECT_EQ(value, 0.25f);

    // The engine's own write of the same settings holds the same bytes.
    AudioSource* own = NewObject<AudioSource>();
    // These calls must mirror CurrentValues one by one; a value changed there without its setter
    // here breaks the byte comparison.
    own->SetVolume(0.75f);
    own->SetPitch(1.5f);
    own->SetLoop(true);
    own->SetPriority(100);
    own->SetMinDistance(2);
    own->SetMaxDistance(50);
    own->SetDopplerLevel(2);
    own->SetPanStereo(-0.5f);
    own->SetRolloffMode(kRolloffLinear);
    own->SetBypassReverbZones(true);
    AnimationCurve rolloff;
    Keyframe last(50, 0);
    // The setter takes the curve over world distance. Its end at 50 becomes 1 and the slope -2 x
    // 50 = -100, just what the file holds.
    last.inSlope = -2;
    rolloff.GetKeys() = {Keyframe(0, 1), last};
    own->SetCustomCurve(kCustomRolloffCurve, rolloff);
    own->SetSpatialBlend(0.5f);
    own->SetSpread(90);
    own->GetExtensionPropertyValues().push_back(ExtensionPropertyValue{{7}, {9}, 0.25f});
    dynamic_array<uint8_t> ours, theirs;
    WriteObjectToByteArray(*own, ours);
    WriteObjectToByteArray(*source, theirs);
    // Equal sizes are required first, so that memcmp cannot read past the end of the shorter
    // array.
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(std::memcmp(ours.data(), theirs.data(), ours.size()), 0);
    DestroySingleObject(own);
}

TEST_F(AudioSourceStoredForm, ConsistencyClampsSettingsAndGivesEmptyCurvesTheirDefaults)
{
    Read(*source, SourceFile(4, R"({"name": "MinDistance", "type": "float"}, {"name": "MaxDistance", "type": "float"}, {"name": "m_Volume", "type": "float"},
        {"name": "Priority", "type": "int"}, {"name": "DopplerLevel", "type": "float"}, {"name": "m_Pitch", "type": "float"}, )" +
                                    CurveField("rolloffCustomCurve") + ", " + CurveField("panLevelCustomCurve"),
                      R"("MinDistance": 10, "MaxDistance": 5, "m_Volume": 3, "Priority": 300, "DopplerLevel": -1, "m_Pitch": -7,
                         "rolloffCustomCurve": {"m_Curve": []}, "panLevelCustomCurve": {"m_Curve": []})"));
    source->CheckConsistency();
    // The maximum must lie above the minimum. A stored 5 under a minimum of 10 is raised to the
    // next float above 10, so the range between them is not zero.
    EXPECT_EQ(source->GetMaxDistance(), 10.000001f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    EXPECT_EQ(source->GetPriority(), 256);
    EXPECT_EQ(source->GetDopplerLevel(), 0.0f);
    EXPECT_EQ(source->GetPitch(), -3.0f);
    const AnimationCurve& rolloff = source->GetCurve(kCustomRolloffCurve);
    // An empty rolloff curve is replaced by one of two keys that falls to 0 at the normalised end,
    // and an empty blend curve by one that reads as 0, fully 2D.
    ASSERT_EQ(rolloff.GetKeyCount(), 2);
    EXPECT_EQ(rolloff.GetKey(1).time, 1.0f);
    EXPECT_EQ(rolloff.GetKey(1).value, 0.0f);
    EXPECT_EQ(source->GetSpatialBlend(), 0.0f);

    source->Reset();
    EXPECT_EQ(source->GetMaxDistance(), 500.0f);
    EXPECT_EQ(source->GetSpatialBlend(), 0.0f);
    EXPECT_EQ(source->GetReverbZoneMix(), 1.0f);
    EXPECT_EQ(source->GetCurve(kCustomRolloffCurve).GetKeyCount(), 2);
}

TEST_F(AudioSourceStoredForm, ACustomCurveIsStoredOverNormalisedDistance)
{
    AnimationCurve spread;
    Keyframe first(0, 0.2f), last(20, 1);
    first.outSlope = 0.04f;
    last.inSlope = 0.04f;
    spread.GetKeys() = {first, last};
    spread.SetInfinityCodes(AnimationCurve::kWrapRepeat, AnimationCurve::kWrapRepeat);
    // The second pass sets the same world curve over the stored one and must give the same result.
    // The scale is the time of the curve's last key, here 20: the slopes become 0.04 x 20 = 0.8.
    for (int twice = 0; twice < 2; ++twice)
    {
        source->SetCustomCurve(kSpreadCurve, spread);
        const AnimationCurve& stored = source->GetCurve(kSpreadCurve);
        ASSERT_EQ(stored.GetKeyCount(), 2);
        EXPECT_EQ(stored.GetKey(1).time, 1.0f);
        EXPECT_EQ(stored.GetKey(1).value, 1.0f);
        EXPECT_FLOAT_EQ(stored.GetKey(0).outSlope, 0.8f);
        EXPECT_FLOAT_EQ(stored.GetKey(1).inSlope, 0.8f);
    }
    AnimationCurve* copy = source->GetCustomCurve(kSpreadCurve);
    // The repeat codes set above are not kept: the copy has the code of a fresh curve.
    EXPECT_EQ(copy->GetPreInfinityCode(), AnimationCurve().GetPreInfinityCode());
    EXPECT_EQ(copy->GetKeyCount(), 2);
    // GetCustomCurve hands over a new curve that the caller must delete, under the audio memory
    // label, whereas GetCurve gives a reference to the stored one.
    TOVAN_DELETE(copy, kMemAudio);

    // A curve ending at time 0 or before has no scale that keeps its keys finite and in order.
    for (float end : {0.0f, -4.0f})
    {
        // Dividing by an end of 0 gives no finite times. Dividing by -4 would turn the keys -5 and
        // -4 into 1.25 and 1, which is the wrong order. Such curves are therefore stored with
        // their times as given.
        AnimationCurve folded;
        folded.GetKeys() = {Keyframe(end - 1, 0.5f), Keyframe(end, 1)};
        source->SetCustomCurve(kCustomRolloffCurve, folded);
        const AnimationCurve& stored = source->GetCurve(kCustomRolloffCurve);
        EXPECT_EQ(stored.GetKey(0).time, end - 1) << end;
        EXPECT_EQ(stored.GetKey(1).time, end) << end;
    }

    // Setting the stored, normalised curve again changes nothing.
    const int32_t version = source->GetParameterCache().settings3DVersion;
    // A copy is taken because GetCurve refers to the very curve that the setter may write.
    AnimationCurve same = source->GetCurve(kCustomRolloffCurve);
    source->SetCustomCurve(kCustomRolloffCurve, same);
    // The version of the 3D settings must stand still, which shows that the setter recognised an
    // equal curve and marked nothing as changed.
    EXPECT_EQ(source->GetParameterCache().settings3DVersion, version);
}
} // namespace audiotests
