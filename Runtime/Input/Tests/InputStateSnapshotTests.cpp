/*
 * Checks the binary snapshot that carries a manager's full input state to another manager. The
 * fixture fills one manager with distinctive values and takes its snapshot; tests then read those
 * bytes into a second manager, either as they are or after damaging them. A good snapshot must
 * reproduce the state byte for byte. A damaged one must be refused with a single error and leave
 * the receiver as it was. The damage tests find their fields by counting back from the end, so
 * they depend on the exact layout.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Testing/Input/InputTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"

using namespace inputtests;

namespace
{
class InputSnapshot : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        other = NewObject<InputManager>();
        input->SetKeyState(StringToKey("right"), true);
        input->SetKeyState(StringToKey("mouse 1"), true);
        // Joystick 11 button 19 is code 569, the last bit of a key set, and axis 27 below is the
        // last joystick axis. An off-by-one in either size would lose them.
        input->SetKeyState(StringToKey("joystick 11 button 19"), true);
        input->SetJoystickAxis(4, 27, -0.25f);
        input->SetMouseDelta(Vector2f(1, 2));
        input->SetMouseScrollDelta(Vector2f(3, 4));
        input->SetMousePosition(Vector2f(5, 6));
        input->GetAxes()[3].descriptiveName = "Alternative fire";
        input->GetAxes().push_back(InputAxis("Extra"));
        // Taken last, so that it holds everything set above.
        input->WriteStateSnapshot(bytes);
    }
    void TearDown() override
    {
        DestroySingleObject(other);
        InputManagerTest::TearDown();
    }
    // Each set's four-byte bit count sits this far from the end: three sets, six mouse floats
    // and two reserved words follow it.
    size_t KeySetOffset(int set) const { return bytes.size() - 8 - 24 - (3 - set) * 80; }
    // Copies bytewise because an offset need not be aligned for an int32_t.
    void Poke(size_t offset, int32_t value) { memcpy(bytes.data() + offset, &value, 4); }

    // Takes a snapshot of the receiver before and after the refused read and compares the two, so
    // a partly applied read shows up in any field the snapshot covers.
    void ExpectRefusedWithOneError()
    {
        dynamic_array<uint8_t> before(kMemTempAlloc);
        other->WriteStateSnapshot(before);
        LogCapture log;
        EXPECT_NE(other->ReadStateSnapshot(bytes.data(), bytes.size()), kSnapshotRead);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        dynamic_array<uint8_t> after(kMemTempAlloc);
        other->WriteStateSnapshot(after);
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(memcmp(before.data(), after.data(), before.size()), 0);
    }

    InputManager* other = nullptr;
    // A default member initialiser cannot use plain parentheses, so the memory label is passed
    // through a temporary.
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
};

TEST_F(InputSnapshot, KeySetsTakeFourPlusFourPlus72Bytes)
{
    // 570 bits fill 18 words of 32 bits, which is 72 bytes; with the two counts a set takes 80.
    // The sets therefore start 272, 192 and 112 bytes before the end.
    for (int set = 0; set < 3; ++set)
    {
        int32_t bitCount = 0, byteCount = 0;
        memcpy(&bitCount, bytes.data() + KeySetOffset(set), 4);
        memcpy(&byteCount, bytes.data() + KeySetOffset(set) + 4, 4);
        EXPECT_EQ(bitCount, 570);
        EXPECT_EQ(byteCount, 72);
    }
}

TEST_F(InputSnapshot, ReadIntoAnotherManagerCopiesTheState)
{
    ASSERT_EQ(other->ReadStateSnapshot(bytes.data(), bytes.size()), kSnapshotRead);
    // The 18 default axes plus the one the fixture appended.
    ASSERT_EQ(other->GetAxes().size(), 19u);
    EXPECT_EQ(other->GetAxes()[3].descriptiveName, "Alternative fire");
    EXPECT_EQ(other->GetAxes()[18].GetName(), "Extra");
    EXPECT_TRUE(other->GetKey(StringToKey("right")));
    EXPECT_TRUE(other->GetKeyDown(StringToKey("mouse 1")));
    EXPECT_TRUE(other->GetKey(569));
    EXPECT_EQ(other->GetJoystickAxis(4, 27), -0.25f);
    EXPECT_EQ(other->GetMouseDelta(), Vector2f(1, 2));
    EXPECT_EQ(other->GetMouseScrollDelta(), Vector2f(3, 4));
    EXPECT_EQ(other->GetMousePosition(), Vector2f(5, 6));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    other->WriteStateSnapshot(again);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);
    // The copied state drives the axes on the next frame.
    ProcessFrame();
    // The second manager is stepped by hand with the same frame time, so the two axis values can
    // be compared exactly.
    other->ProcessInput(FrameClock::s_DeltaTime);
    EXPECT_EQ(other->GetAxis(core::string("Horizontal")), Axis("Horizontal"));
}

TEST_F(InputSnapshot, AxisRecordsMatchTheBinaryTransfer)
{
    // The stored manager is the axis count, the records and alignment: the snapshot's first part.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToByteArray(*input, stored);
    ASSERT_LE(stored.size(), bytes.size());
    EXPECT_EQ(memcmp(stored.data(), bytes.data(), stored.size()), 0);
    int32_t rows = 0;
    // Right after the stored part comes the row count of the joystick table: 12 rows, for
    // joysticks 0 to 11.
    memcpy(&rows, bytes.data() + stored.size(), 4);
    EXPECT_EQ(rows, 12);
}

TEST_F(InputSnapshot, BadSizesAreRefusedWithoutChange)
{
    dynamic_array<uint8_t> good(bytes);
    struct Case { const char* what; size_t offset; int32_t value; };
    // Each case overwrites one count or length. Offset 0 is the axis count and offset 4 the length
    // of the first axis name; the others sit in the key sets, where the counts must be exactly 570
    // and 72.
    const Case cases[] = {
        {"bit count 32", KeySetOffset(1), 32},
        {"byte count 80", KeySetOffset(2) + 4, 80},
        {"negative byte count", KeySetOffset(0) + 4, -4},
        {"axis count 0x7FFFFFFF", 0, 0x7FFFFFFF},
        {"axis count 1025", 0, 1025},
        {"negative axis count", 0, -1},
        {"name length past the end", 4, 0x7FFFFFF0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts again from the intact bytes, so each case has a single fault.
        bytes = good;
        Poke(c.offset, c.value);
        ExpectRefusedWithOneError();
    }
}

TEST_F(InputSnapshot, EveryTruncationIsRefusedWithoutChange)
{
    dynamic_array<uint8_t> good(bytes);
    // Tries each length up to 64, then steps by 37, and goes back to single steps once fewer than
    // 64 bytes remain. The last length tried is one byte short.
    for (size_t size = 0; size < good.size(); size += (size < 64 || good.size() - size < 64) ? 1 : 37)
    {
        SCOPED_TRACE(size);
        bytes = good;
        bytes.resize_uninitialized(size);
        ExpectRefusedWithOneError();
    }
}

TEST_F(InputSnapshot, NoKeyBitFromAPeerIsDropped)
{
    // Skips the two counts to reach the first data byte of set 0, whose lowest bit is key 0. If
    // that bit survived, axes with an unbound button, which is code 0, would read as pressed.
    bytes[KeySetOffset(0) + 8] |= 1;
    ASSERT_EQ(other->ReadStateSnapshot(bytes.data(), bytes.size()), kSnapshotRead);
    EXPECT_FALSE(other->GetKey(0));
    other->ProcessInput(FrameClock::s_DeltaTime);
    EXPECT_FALSE(other->GetButton(core::string("Jump")));
}
}
