/*
 * Takes an AudioMixerConstant through its binary form in both directions: a layout is built into a
 * constant, written to bytes, and read into a second, freshly created constant. A good stream must
 * match a separate Python writer byte for byte and survive a second write. Streams damaged through
 * the layout, the built constant or the bytes themselves must be refused with one logged error.
 * One allocator serves building, reading and releasing, and constants passed to Keep live until
 * TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <zlib.h>
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace mixertests
{
class MixerConstantTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (AudioMixerConstant* c : made)
            ReleaseAudioMixerConstant(c, allocator);
    }
    // Takes over the release of c and returns the same pointer, so creation can be wrapped in
    // place. Pass a constant only once, since TearDown releases each entry of the list.
    AudioMixerConstant* Keep(AudioMixerConstant* c)
    {
        made.push_back(c);
        return c;
    }
    // A refused write is recorded as a failure but does not stop the caller, which then gets
    // whatever bytes were produced.
    std::vector<uint8_t> Write(AudioMixerConstant& c)
    {
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteAudioMixerConstant(c, allocator, bytes));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    bool Read(AudioMixerConstant& c, const std::vector<uint8_t>& bytes)
    {
        return ReadAudioMixerConstant(c, bytes.data(), bytes.size(), allocator, "TestMixer");
    }

    MemoryLabelAllocator allocator{kMemAudio};
    std::vector<AudioMixerConstant*> made;
};

TEST_F(MixerConstantTest, AnEmptyConstantRoundTripsEmpty)
{
    AudioMixerConstant* empty = Keep(CreateAudioMixerConstant(allocator));
    const std::vector<uint8_t> bytes = Write(*empty);
    // Twelve counts and nothing else.
    EXPECT_EQ(bytes, std::vector<uint8_t>(48, 0));

    AudioMixerConstant* read = Keep(CreateAudioMixerConstant(allocator));
    // The leftover 5 shows that reading overwrites the target's fields: the stream holds zero
    // there.
    read->numSideChainBuffers = 5;
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_EQ(read->groupCount + read->effectCount + read->snapshotCount + read->numSideChainBuffers + read->groupNameBufferSize +
                  read->snapshotNameBufferSize + read->pluginEffectNameBufferSize + read->exposedParameterCount,
        0u);
    EXPECT_TRUE(read->groups.IsNull() && read->groupGUIDs.IsNull() && read->effects.IsNull() && read->snapshots.IsNull() &&
                read->groupNameBuffer.IsNull() && read->exposedParameterNames.IsNull());
}

TEST_F(MixerConstantTest, TheStreamEqualsTheIndependentWriterAndReadsBack)
{
    AudioMixerConstant* built = Keep(BuildConstant(ThreeGroupMixer(), allocator));
    const std::vector<uint8_t> ours = Write(*built);
    // Group records take 16 bytes each: the GUID count of the groups follows the third record.
    ASSERT_GT(ours.size(), 56u);
    // Byte 52 lies behind a 4-byte group count and 3 x 16 bytes of records. The low byte comes
    // first, so one byte is enough for a small count.
    EXPECT_EQ(ours[4 + 3 * 16], 3);
    EXPECT_EQ(ours[4 + 16 + 12], 0);  // Music's mute flag
    EXPECT_EQ(ours[4 + 32 + 12], 1);  // Drums' mute flag

    // The script is located through the environment, so a run without this variable fails here
    // instead of skipping the comparison.
    const char* root = std::getenv("TOVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    TemporaryFolder folder;
    const std::string path = folder.Join("constant.bin");
    ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/Modules/Audio/Tests/mixer_constant_writer.py", path});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> python((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ours, python);

    AudioMixerConstant* read = Keep(CreateAudioMixerConstant(allocator));
    // Reading the script's bytes, not our own, keeps a mistake shared by our writer and reader
    // from cancelling out.
    ASSERT_TRUE(Read(*read, python));
    EXPECT_EQ(Write(*read), python);
    EXPECT_EQ(read->snapshots[1].values[7], 800.0f);
    EXPECT_EQ(read->snapshots[0].defaultTransitionType, 0);
    EXPECT_STREQ(GetGroupNameOf(*read, 2), "Drums");
}

TEST_F(MixerConstantTest, NameHashesAreZlibsCrc32)
{
    // The last name has bytes above 127, where widening a signed char with its sign would change
    // the hash.
    for (const char* name : {"", "Snapshot", "MusicVolume", "musicvolume", "Ä ü"})
        EXPECT_EQ(MixerNameHash(name), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))))) << name;
    EXPECT_EQ(MixerNameHash(""), 0u);
    EXPECT_NE(MixerNameHash("MusicVolume"), MixerNameHash("Musicvolume"));
}

// Edits a valid description so that one rule breaks.
struct BrokenCase
{
    const char* what;
    void (*breakIt)(MixerLayout&);
};

TEST_F(MixerConstantTest, ABrokenConstantFailsWithOneErrorAndStaysEmpty)
{
    // Several indices sit exactly at the limit: the layout has 3 groups, 4 effects and 10 values
    // per snapshot, so 3, 4 and 10 are one past the end. Setting group 1's parent to 2 closes a
    // loop, because group 2 already hangs below group 1.
    const BrokenCase cases[] = {
        {"parents form a cycle", [](MixerLayout& s) { s.groups[1].parent = 2; }},
        {"master has a parent", [](MixerLayout& s) { s.groups[0].parent = 1; }},
        {"parent out of range", [](MixerLayout& s) { s.groups[2].parent = 7; }},
        {"volume index past the values", [](MixerLayout& s) { s.groups[1].volume = 10; }},
        {"wet index past the values", [](MixerLayout& s) { s.effects[1].wet = 99; }},
        {"effect parameter past the values", [](MixerLayout& s) { s.effects[1].parameters[1] = 10; }},
        {"send target past the effects", [](MixerLayout& s) { s.effects[2].sendTarget = 4; }},
        {"effect group past the groups", [](MixerLayout& s) { s.effects[3].group = 3; }},
        {"snapshots of different lengths", [](MixerLayout& s) { s.snapshots[1].values.pop_back(); }},
        {"transition index past the values", [](MixerLayout& s) { s.snapshots[0].transitionIndices[0] = 10; }},
        {"exposed index past the values", [](MixerLayout& s) { s.exposed[0].second = 10; }},
        {"more side-chain targets than buffers", [](MixerLayout& s) { s.sideChainBuffers = 0; }},
        {"plug-in without a name", [](MixerLayout& s) { s.effects.push_back({1001, 0}); s.pluginNames = {"TestGain"}; }},
        {"no snapshot", [](MixerLayout& s) { s.snapshots.clear(); }},
    };
    for (const BrokenCase& broken : cases)
    {
        MixerLayout layout = ThreeGroupMixer();
        broken.breakIt(layout);
        AudioMixerConstant* built = Keep(BuildConstant(layout, allocator));
        // Write expects success even for the broken constant, so the refusal has to come from the
        // reader.
        const std::vector<uint8_t> bytes = Write(*built);
        AudioMixerConstant* read = Keep(CreateAudioMixerConstant(allocator));
        // Created after building and writing, so the count covers only the read.
        LogCapture log;
        EXPECT_FALSE(Read(*read, bytes)) << broken.what;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << broken.what << "\n" << log.All();
        EXPECT_TRUE(log.Contains("TestMixer")) << broken.what;
        EXPECT_EQ(read->groupCount + read->effectCount + read->snapshotCount, 0u) << broken.what;
        EXPECT_TRUE(read->groups.IsNull() && read->effects.IsNull() && read->snapshots.IsNull()) << broken.what;
    }
}

TEST_F(MixerConstantTest, HostileCountsAndNameBuffersAreRefusedBeforeAllocating)
{
    AudioMixerConstant* built = Keep(BuildConstant(ThreeGroupMixer(), allocator));
    const std::vector<uint8_t> valid = Write(*built);

    std::vector<uint8_t> hugeGroups = valid;
    // The count's four bytes, low byte first, become 0x7FFFFFFF = 2147483647. At 16 bytes a record
    // that would ask for about 32 GiB, far more than the stream can hold.
    hugeGroups[0] = 0xFF, hugeGroups[1] = 0xFF, hugeGroups[2] = 0xFF, hugeGroups[3] = 0x7F;
    // The group name buffer holds two names for three groups: "Drums" is indexed past its end.
    AudioMixerConstant* twoNames = Keep(BuildConstant(ThreeGroupMixer(), allocator));
    allocator.Deallocate(twoNames->groupNameBuffer.Get());
    FillNames(allocator, twoNames->groupNameBuffer, twoNames->groupNameBufferSize, {"Master", "Music"});
    const std::vector<uint8_t> shortNames = Write(*twoNames);
    // Names of exposed parameters, and groups, whose second array of the same count is empty.
    AudioMixerConstant* noIndices = Keep(BuildConstant(ThreeGroupMixer(), allocator));
    allocator.Deallocate(noIndices->exposedParameterIndices.Get());
    // The pointer must be cleared once the array is freed, or the write and the release in
    // TearDown would use freed memory. The count stays as it was, so names and indices now
    // disagree.
    noIndices->exposedParameterIndices.Set(nullptr);
    const std::vector<uint8_t> namesWithoutIndices = Write(*noIndices);
    AudioMixerConstant* noGuids = Keep(BuildConstant(ThreeGroupMixer(), allocator));
    allocator.Deallocate(noGuids->groupGUIDs.Get());
    noGuids->groupGUIDs.Set(nullptr);
    const std::vector<uint8_t> groupsWithoutGuids = Write(*noGuids);

    // as_const gives the four pointers one type: hugeGroups alone is not const, and a braced list
    // of mixed pointer types does not compile here.
    for (const std::vector<uint8_t>* bytes : {&std::as_const(hugeGroups), &shortNames, &namesWithoutIndices, &groupsWithoutGuids})
    {
        AudioMixerConstant* read = Keep(CreateAudioMixerConstant(allocator));
        LogCapture log;
        EXPECT_FALSE(Read(*read, *bytes));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_EQ(read->groupCount, 0u);
    }
    // Every truncation of a valid stream fails cleanly.
    for (size_t size = 0; size < valid.size(); ++size)
    {
        AudioMixerConstant* read = Keep(CreateAudioMixerConstant(allocator));
        LogCapture log;
        // Calls the reader directly because Read passes the full size. Lengths run from zero to
        // one byte short of the whole stream, which would be accepted.
        EXPECT_FALSE(ReadAudioMixerConstant(*read, valid.data(), size, allocator, "TestMixer")) << size;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << size;
    }
}
} // namespace mixertests
