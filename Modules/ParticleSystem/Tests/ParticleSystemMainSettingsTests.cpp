// The main settings: their clamps, the stored layout and the conversions of older files, and the
// playback-time rule.
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The settings as the component stores them: inline, under the component's version.
struct StoredSettings
{
    ParticleSystemMainSettings settings;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 5 is above the versions 1, 3 and 4 that OldSettings is written with below, so
        // data stored through this type counts as the current layout and its values must come back
        // unconverted.
        transfer.SetVersion(5);
        // The settings are transferred in place, without a name of their own, so their fields
        // become direct children of the component's root node. FieldNames depends on that.
        settings.Transfer(transfer);
    }
};

// An older file's layout: the start delay a number, the simulation space a "moves" switch and no
// scaling mode.
struct OldSettings
{
    // Each case sets this before the write. It decides both the version stored with the data and
    // whether scalingMode is part of the layout.
    int version = 1;
    float lengthInSec = 3.0f;
    float startDelay = 2.5f;
    // A bool here, but an integer in the current settings, so the read has to convert the meaning
    // as well as the type: true becomes 0 and false becomes 1.
    bool moveWithTransform = true;
    // The stored 0 differs from the 2 expected of a version 1 file, so the result tells a value
    // that was read from one that the conversion supplied.
    int32_t scalingMode = 0;
    int32_t randomSeed = 0;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(lengthInSec);
        TRANSFER(startDelay);
        TRANSFER(moveWithTransform);
        // The switch takes one byte. The padding after it brings the four-byte fields that follow
        // back to an aligned offset.
        transfer.Align();
        if (version >= 2)
            TRANSFER(scalingMode);
        TRANSFER(randomSeed);
    }
};

// A layout holding just the speed, under its old name. It carries the current version, so the name
// conversion and not a version step has to bring the value across.
struct OldSpeed
{
    float speed = 2.5f;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TRANSFER(speed);
    }
};

// Builds the type tree by running the transfer on the object, then walks the root's direct
// children in order. The names therefore come back in stored order, and fields nested inside a
// child, such as those of startDelay, are not listed.
std::vector<std::string> FieldNames(StoredSettings& stored)
{
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, 0, &stored, sizeof(stored));
    generate.Transfer(stored, "Base");
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        names.push_back(it.GetName());
    return names;
}
}

TEST(ParticleSystemMainSettings, ConsistencyClamps)
{
    struct Case
    {
        const char* what;
        // Captureless lambdas convert to plain function pointers, so the table can hold the change
        // and its check side by side.
        void (*change)(ParticleSystemMainSettings&);
        bool (*holds)(const ParticleSystemMainSettings&);
    };
    // Length is held to 0.1 through 100000 and speed to 0 through 100. A NaN length has to end at
    // the lower limit, although every ordered comparison with NaN is false. Only the main scalar
    // of the delay is clamped: a lower constant of -1 stays. Prewarm needs looping, which is on by
    // default, and then forces a constant delay of 0.
    const Case cases[] = {
        {"zero length", [](ParticleSystemMainSettings& s) { s.lengthInSec = 0.0f; }, [](const ParticleSystemMainSettings& s) { return s.lengthInSec == 0.1f; }},
        {"huge length", [](ParticleSystemMainSettings& s) { s.lengthInSec = 1e9f; }, [](const ParticleSystemMainSettings& s) { return s.lengthInSec == 100000.0f; }},
        {"NaN length", [](ParticleSystemMainSettings& s) { s.lengthInSec = NAN; }, [](const ParticleSystemMainSettings& s) { return s.lengthInSec == 0.1f; }},
        {"fast", [](ParticleSystemMainSettings& s) { s.simulationSpeed = 500.0f; }, [](const ParticleSystemMainSettings& s) { return s.simulationSpeed == 100.0f; }},
        {"backwards", [](ParticleSystemMainSettings& s) { s.simulationSpeed = -1.0f; }, [](const ParticleSystemMainSettings& s) { return s.simulationSpeed == 0.0f; }},
        {"negative delay", [](ParticleSystemMainSettings& s) { s.looping = false; s.startDelay.Reset(kCurveModeConstant, -2.0f); },
            [](const ParticleSystemMainSettings& s) { return s.startDelay.GetScalar() == 0.0f; }},
        {"negative lower delay", [](ParticleSystemMainSettings& s) { s.looping = false; s.startDelay.Reset(kCurveModeRandomBetweenConstants, 1.0f); s.startDelay.SetMinScalar(-1.0f); },
            [](const ParticleSystemMainSettings& s) { return s.startDelay.GetMinScalar() == -1.0f; }},
        {"prewarm without looping", [](ParticleSystemMainSettings& s) { s.looping = false; s.prewarm = true; },
            [](const ParticleSystemMainSettings& s) { return !s.prewarm; }},
        {"prewarm with looping", [](ParticleSystemMainSettings& s) { s.prewarm = true; s.startDelay.Reset(kCurveModeRandomBetweenConstants, 3.0f); },
            [](const ParticleSystemMainSettings& s) { return s.prewarm && s.startDelay.GetMode() == kCurveModeConstant && s.startDelay.GetScalar() == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        ParticleSystemMainSettings settings;
        c.change(settings);
        settings.CheckConsistency();
        EXPECT_TRUE(c.holds(settings)) << c.what;
    }
}

TEST(ParticleSystemMainSettings, StoredOrderAndRoundTrip)
{
    StoredSettings stored;
    // The order is part of the format: a plain binary read takes fields by position, so moving one
    // here would shift the ones after it.
    const std::vector<std::string> expected = {"lengthInSec", "simulationSpeed", "stopAction", "looping", "prewarm",
        "playOnAwake", "useUnscaledTime", "autoRandomSeed", "useRigidbodyForVelocity", "startDelay", "moveWithTransform",
        "moveWithCustomTransform", "scalingMode", "randomSeed"};
    EXPECT_EQ(FieldNames(stored), expected);

    stored.settings.lengthInSec = 7.0f;
    stored.settings.simulationSpeed = 2.5f;
    stored.settings.randomSeed = 99;
    // 2 is neither of the values a converted old switch can give, so it shows that the full
    // integer is stored and that current data is not converted.
    stored.settings.moveWithTransform = 2;
    stored.settings.scalingMode = 0;
    stored.settings.useUnscaledTime = true;
    stored.settings.startDelay.Reset(kCurveModeConstant, 1.5f);
    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    StoredSettings back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.settings.lengthInSec, 7.0f);
    EXPECT_EQ(back.settings.simulationSpeed, 2.5f);
    EXPECT_EQ(back.settings.randomSeed, 99);
    EXPECT_EQ(back.settings.moveWithTransform, 2);
    EXPECT_EQ(back.settings.scalingMode, 0);
    EXPECT_TRUE(back.settings.useUnscaledTime);
    EXPECT_EQ(back.settings.startDelay.GetScalar(), 1.5f);

    // The same values again through the safe read, which pairs fields by name with the stored type
    // tree instead of by position.
    StoredSettings safe;
    ASSERT_TRUE(SafeReadInto(stored, safe, "ParticleSystem"));
    EXPECT_EQ(safe.settings.lengthInSec, 7.0f);
    EXPECT_EQ(safe.settings.moveWithTransform, 2);
    EXPECT_EQ(safe.settings.randomSeed, 99);
}

TEST(ParticleSystemMainSettings, OlderFilesAreConverted)
{
    struct Case
    {
        int version;
        bool moves;
        int32_t seed;
        int32_t expectedSpace;
        bool expectedAutoSeed;
        int32_t expectedScaling;
        float expectedDelay;
    };
    // Up to version 3 the automatic seed flag follows from the seed: 0 gives true and 1234 gives
    // false. At version 4 the same 1234 leaves the flag at its default, true. The space is the
    // inverse of the switch in all four cases, and only version 1 gets scaling mode 2.
    const Case cases[] = {
        {1, true, 0, 0, true, 2, 2.5f},
        {3, false, 1234, 1, false, 0, 2.5f},
        {3, true, 0, 0, true, 0, 2.5f},
        {4, false, 1234, 1, true, 0, 2.5f},  // the seed is read as it is
    };
    for (const Case& c : cases)
    {
        OldSettings old;
        old.version = c.version;
        old.moveWithTransform = c.moves;
        old.randomSeed = c.seed;
        StoredSettings back;
        // Starting from the opposite of the expected flag means the conversion itself must write
        // it; a read that left it alone would fail.
        if (c.version <= 3)
            back.settings.autoRandomSeed = !c.expectedAutoSeed;
        // Version 1 must take the 2.5 from the file's plain number, so its target keeps the
        // default delay. For later versions the target already holds the 2.5 checked below.
        if (c.version >= 2)
            back.settings.startDelay.Reset(kCurveModeConstant, 2.5f);  // a curve this layout does not hold
        ASSERT_TRUE(SafeReadInto(old, back, "ParticleSystem")) << c.version;
        const ParticleSystemMainSettings& s = back.settings;
        EXPECT_EQ(s.lengthInSec, 3.0f);
        EXPECT_EQ(s.moveWithTransform, c.expectedSpace) << c.version;
        EXPECT_EQ(s.scalingMode, c.expectedScaling) << c.version;
        EXPECT_EQ(s.autoRandomSeed, c.expectedAutoSeed) << c.version;
        EXPECT_EQ(s.randomSeed, c.seed) << c.version;
        EXPECT_EQ(s.startDelay.GetMode(), kCurveModeConstant);
        EXPECT_EQ(s.startDelay.GetScalar(), c.expectedDelay) << c.version;
    }
}

TEST(ParticleSystemMainSettings, TheOldSpeedNameLoadsAsTheSimulationSpeed)
{
    // The registration has to come before the read, which otherwise has no link between the stored
    // name and simulationSpeed.
    RegisterMainSettingsNameConversions();
    OldSpeed old;
    StoredSettings back;
    ASSERT_TRUE(SafeReadInto(old, back, "ParticleSystem"));
    EXPECT_EQ(back.settings.simulationSpeed, 2.5f);
}

TEST(ParticleSystemMainSettings, PlaybackTimeWrapsOncePerStep)
{
    ParticleSystemMainSettings settings;
    settings.lengthInSec = 2.0f;
    float time = 1.0f;
    uint32_t loops = 0;
    // 1 plus 4.5 is 5.5, and one length of 2 is taken off, leaving 3.5 and one loop. After a step
    // longer than the length, the time can thus still lie beyond the end.
    UpdatePlaybackTime(time, loops, settings, 4.5f);
    EXPECT_FLOAT_EQ(time, 3.5f);
    EXPECT_EQ(loops, 1u);

    // Without looping the same step stops at the length, 2, and the loop count stays as it was.
    settings.looping = false;
    time = 1.0f;
    UpdatePlaybackTime(time, loops, settings, 4.5f);
    EXPECT_EQ(time, 2.0f);
    EXPECT_EQ(loops, 1u);
}
