// Loading stored visibility blocks through the back end: what is refused silently, what is
// refused with the rebake warning, and what loads in either byte order.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

namespace
{
// The refusal table expects this text once for cases flagged deprecated and not at all for the
// others, so it has to stay in step with the message the back end logs.
const char* kDeprecated = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

// The index counts 32-bit words, not bytes, and the value goes in host byte order. Nothing is
// bounds-checked, so the vector must already hold word * 4 + 4 bytes.
void PutWord(std::vector<uint8_t>& bytes, uint32_t word, uint32_t value) { std::memcpy(bytes.data() + word * 4, &value, 4); }

// Recomputes the checksum after a test changes a body word, so only the change is judged.
void Reseal(std::vector<uint8_t>& bytes)
{
    // The sum is computed over the whole vector while the old checksum word is still in place, and
    // only then stored.
    PutWord(bytes, pvs::kWordChecksum, pvs::ComputeChecksum(bytes.data(), uint32_t(bytes.size())));
}

// One way to spoil a freshly baked block. The deprecated flag decides whether the load must log
// exactly one entry, the rebake warning, or stay silent.
struct RefusedCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*damage)(std::vector<uint8_t>& bytes);
    bool deprecated;
};

const RefusedCase kRefused[] = {
    {"eleven bytes", [](std::vector<uint8_t>& b) { b.resize(11); }, false},
    {"size word below the header", [](std::vector<uint8_t>& b) { PutWord(b, pvs::kWordSize, 8); }, false},
    {"size word not a multiple of 4", [](std::vector<uint8_t>& b) { PutWord(b, pvs::kWordSize, uint32_t(b.size()) - 2); }, false},
    {"size word past the bytes given", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, false},
    {"bad checksum", [](std::vector<uint8_t>& b) { b[b.size() - 1] ^= 0x40; }, false},
    {"invalid block word", [](std::vector<uint8_t>& b) { PutWord(b, 0, pvs::kInvalidBlockWord); }, false},
    {"unknown format word", [](std::vector<uint8_t>& b) { PutWord(b, 0, 0x12345678u); }, false},
    {"cell table past the end",
     [](std::vector<uint8_t>& b) {
         // At 2^30 cells, a record size that is a multiple of 4 bytes gives a table length of 0 in
         // 32-bit arithmetic, so the bound has to be judged without wrapping.
         PutWord(b, pvs::kWordCellCount, 0x40000000u);
         Reseal(b);
     },
     false},
    {"object table offset past the end",
     [](std::vector<uint8_t>& b) {
         // This offset is 16 below 2^32: it is a multiple of 4, so alignment does not give it
         // away, and adding 16 or more wraps in 32 bits.
         PutWord(b, pvs::kWordObjectOffset, 0xFFFFFFF0u);
         Reseal(b);
     },
     false},
    {"portal naming a cell that does not exist",
     [](std::vector<uint8_t>& b) {
         uint32_t offset;
         // The header stores the portal table's offset in bytes, hence the division by 4 before
         // PutWord.
         std::memcpy(&offset, b.data() + pvs::kWordPortalOffset * 4, 4);
         PutWord(b, offset / 4, 7);
         Reseal(b);
     },
     false},
    {"version 17",
     [](std::vector<uint8_t>& b) {
         // The magic stays intact under the version, so the block is still recognised as this
         // format and earns the warning, unlike 0x12345678 above. The checksum is left as baked.
         PutWord(b, 0, pvs::kFormatMagic | 17);
     },
     true},
    {"version 19",
     [](std::vector<uint8_t>& b) {
         PutWord(b, 0, pvs::kFormatMagic | 19);
     },
     true},
};
} // namespace

TEST(PVSLoad, NullAndEmptyInputAnswerNullSilently)
{
    OcclusionCullingBackEnd backEnd;
    LogCapture log;
    const uint8_t five[5] = {};
    EXPECT_EQ(backEnd.LoadPVSDatabase(nullptr, 5), nullptr);
    EXPECT_EQ(backEnd.LoadPVSDatabase(five, 0), nullptr);
    EXPECT_EQ(backEnd.GetPVSDatabaseSize(nullptr), 0u);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST(PVSLoad, DamagedOrForeignBlocksAreRefused)
{
    OcclusionCullingBackEnd backEnd;
    for (const RefusedCase& c : kRefused)
    {
        // Baked anew for every case, so one case's damage never reaches the next.
        std::vector<uint8_t> bytes = pvstest::Bake(pvstest::TwoRoomsAndADoor());
        c.damage(bytes);
        LogCapture log;
        EXPECT_EQ(backEnd.LoadPVSDatabase(bytes.data(), bytes.size()), nullptr) << c.name;
        EXPECT_EQ(log.Count(kDeprecated), c.deprecated ? 1u : 0u) << c.name;
        // Counting all entries as well catches any other message logged beside or instead of the
        // warning.
        EXPECT_EQ(log.Entries().size(), c.deprecated ? 1u : 0u) << c.name << ": " << log.All();
    }
}

TEST(PVSLoad, EitherByteOrderLoadsTheSameDatabaseAndWritesBackItsBytes)
{
    OcclusionCullingBackEnd backEnd;
    pvstest::PVSScene scene = pvstest::City(3, 2);
    const std::vector<uint8_t> native = pvstest::Bake(scene);
    scene.otherByteOrder = true;
    const std::vector<uint8_t> swapped = pvstest::Bake(scene);
    // Without this guard the swapped pass could repeat the native one and prove nothing.
    ASSERT_NE(native, swapped);
    // Bytes beyond the recorded size are ignored.
    std::vector<uint8_t> padded = native;
    // Seven extra bytes also make the length handed over no multiple of 4.
    padded.resize(padded.size() + 7, 0xEE);

    for (const std::vector<uint8_t>* input : {&native, &swapped, static_cast<const std::vector<uint8_t>*>(&padded)})
    {
        LogCapture log;
        PVSDatabase* database = backEnd.LoadPVSDatabase(input->data(), input->size());
        ASSERT_NE(database, nullptr);
        EXPECT_TRUE(log.Entries().empty()) << log.All();
        // The counts fit a 3 by 3 grid: 9 cells, 2 * 3 * 2 = 12 shared sides and two objects a
        // cell. Object IDs run from 0 to 17, and portal IDs carry on at 18.
        EXPECT_EQ(backEnd.GetStaticObjectCount(database), 18);
        EXPECT_EQ(ToRuntime(database)->GetCellCount(), 9u);
        EXPECT_EQ(ToRuntime(database)->GetPortalCount(), 12u);
        EXPECT_EQ(backEnd.GetStaticObjectUserID(database, 17), 17u);
        EXPECT_EQ(ToRuntime(database)->GetPortalUserID(0), 18u);
        ASSERT_EQ(backEnd.GetPVSDatabaseSize(database), native.size());
        EXPECT_EQ(std::memcmp(ToRuntime(database)->GetBytes(), native.data(), native.size()), 0) << "the copy is the block in native order";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ToRuntime(database)->GetBytes()) % 16, 0u);
        backEnd.UnloadPVSDatabase(database);
    }
    backEnd.UnloadPVSDatabase(nullptr);
}

TEST(PVSLoad, ADatabaseWithoutUserIDsAnswersAllOnes)
{
    OcclusionCullingBackEnd backEnd;
    pvstest::PVSScene scene = pvstest::TwoRoomsAndADoor();
    scene.keepUserIDs = false;
    const std::vector<uint8_t> bytes = pvstest::Bake(scene);
    PVSDatabase* database = backEnd.LoadPVSDatabase(bytes.data(), bytes.size());
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(backEnd.GetStaticObjectUserID(database, 0), 0xFFFFFFFFu);
    // The scene holds a single object, so index 1 is already out of range and gets the same answer
    // as a missing ID.
    EXPECT_EQ(backEnd.GetStaticObjectUserID(database, 1), 0xFFFFFFFFu) << "an index past the objects";
    backEnd.UnloadPVSDatabase(database);
}

TEST(PVSLoad, TheBakerWritesTheBlockTheEngineReads)
{
    const char* source = std::getenv("TOVAN_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "TOVAN_SOURCE_DIR is not set";
    TemporaryFolder folder;
    const std::string out = folder.Join("two-rooms.bytes");
    const ChildResult baked = RunProgram("/usr/bin/python3", {std::string(source) + "/tools/occlusion/bake_pvs.py", "--two-rooms", out});
    ASSERT_EQ(baked.exitCode, 0) << baked.output;
    std::ifstream file(out, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The script and the scene builder must agree byte for byte, so a format change has to be made
    // in both.
    EXPECT_EQ(bytes, pvstest::Bake(pvstest::TwoRoomsAndADoor()));
    OcclusionCullingBackEnd backEnd;
    PVSDatabase* database = backEnd.LoadPVSDatabase(bytes.data(), bytes.size());
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(backEnd.GetStaticObjectCount(database), 1);
    backEnd.UnloadPVSDatabase(database);
}
