#include <gtest/gtest.h>
#include "Runtime/Testing/Input/InputTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace inputsettingstests
{
// Older stored forms of the manager, written by hand: class version 1 (no "Submit" or "Cancel"
// axes yet), with or without "m_Axes".
class StoredInputVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredInputVersion1, Object)
public:
    using Super::Super;
    // When false, the field is left out of both the tree and the bytes, which is not the same as
    // storing an empty array.
    bool withAxes = true;
    dynamic_array<InputAxis> m_Axes;
};
template<class TransferFunction>
void StoredInputVersion1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is stored with the data and is what makes the manager add the missing axes on
    // reading. Raising it would turn the upgrade off.
    transfer.SetVersion(1);
    if (withAxes)
        TRANSFER_WITH_FLAGS(m_Axes, kAlignBytesFlag);
}
// Each stored class here needs a persistent type ID of its own, so the two use offsets 2101 and
// 2102.
IMPLEMENT_OBJECT_CLASS(StoredInputVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 2101})
IMPLEMENT_TRANSFERS(StoredInputVersion1)

// An axis stored without "dead" and "invert", with a button that is not a key name.
struct SparseAxis
{
    core::string m_Name;
    // Buttons are stored as key names, not codes, so a plain string can hold a name that matches
    // no key.
    core::string positiveButton;
    float gravity = 7.0f;
    // Declared under the type name InputAxis, so the stored tree shows the same element type as
    // the manager's own axes.
    DECLARE_SERIALIZE_NO_PPTR(InputAxis)
};
template<class TransferFunction>
void SparseAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    TRANSFER(positiveButton);
    TRANSFER(gravity);
}

class StoredSparseInput : public Object
{
    DECLARE_OBJECT_CLASS(StoredSparseInput, Object)
public:
    using Super::Super;
    dynamic_array<SparseAxis> m_Axes;
};
template<class TransferFunction>
void StoredSparseInput::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 already counts as upgraded, so reading this adds no Submit or Cancel axes and the
    // array keeps its one element.
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(m_Axes, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredSparseInput, {.persistentTypeID = kFirstTestPersistentTypeID + 2102})
IMPLEMENT_TRANSFERS(StoredSparseInput)
}

using namespace inputsettingstests;
using namespace inputtests;

namespace
{
// The bytes can be read safely only along with the tree that describes them, so the two travel
// together.
struct Stored
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// The tree and the bytes come from the same source in the same state, so they agree on which
// fields exist. Changing withAxes between the two steps would break that. CompleteWriting finishes
// the cached output and reports whether it worked.
void Store(Object& source, Stored& stored, bool bigEndian)
{
    GenerateObjectTypeTree(source, stored.tree);
    ByteArrayCacheWriter target(stored.bytes);
    StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
    transfer.GetCachedWriter().InitWrite(target);
    source.TransferStreamedWrite(transfer);
    ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
}

// Reads through the stored tree, not the target's current layout. bigEndian has to be the value
// given to Store, since it selects the swap flag here. Returns false if the transfer met a read
// error.
bool SafeRead(const Stored& stored, Object& target, bool bigEndian)
{
    SafeBinaryRead transfer;
    TransferInstructionFlags flags = kIgnoreHierarchyLinks | (bigEndian ? TransferInstructionFlags(kSwapEndianess) : 0);
    CachedReader& reader = transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(stored.bytes);
    reader.InitRead(source, 0, stored.bytes.size());
    // Puts the defaults in place first; fields missing from the data then keep them instead of
    // values left over from an earlier read.
    target.Reset();
    transfer.ReadObject(target);
    // The error state is taken before End closes the transfer.
    bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}

// Gives several fields recognisable values, so that a field read from the wrong place shows up in
// the comparison.
InputAxis MakeAxis(const char* name, const char* positive)
{
    InputAxis axis(name);
    axis.positiveButton = StringToKey(positive);
    axis.sensitivity = 2.5f;
    axis.type = kJoystickAxis;
    axis.axis = 4;
    axis.joyNum = 3;
    return axis;
}

class InputSettings : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        // The base fixture is set up first and torn down last, so this object lives entirely
        // within the base fixture's lifetime.
        version1 = NewObject<StoredInputVersion1>();
        for (const char* name : {"One", "Two", "Three"})
            version1->m_Axes.push_back(MakeAxis(name, "x"));
    }
    void TearDown() override
    {
        DestroySingleObject(version1);
        InputManagerTest::TearDown();
    }
    StoredInputVersion1* version1 = nullptr;
};

TEST_F(InputSettings, Version1GainsSubmitAndCancelInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        Stored stored;
        Store(*version1, stored, bigEndian);
        ASSERT_TRUE(SafeRead(stored, *input, bigEndian));
        const dynamic_array<InputAxis>& axes = input->GetAxes();
        // Three stored axes plus the three added by the upgrade. The second pass reads into the
        // same manager and must give 6 again, so the read replaces the array and does not append
        // to it.
        ASSERT_EQ(axes.size(), 6u);
        EXPECT_EQ(axes[0].GetName(), "One");
        EXPECT_EQ(axes[2].GetName(), "Three");
        EXPECT_EQ(axes[1].positiveButton, StringToKey("x"));
        EXPECT_EQ(axes[1].sensitivity, 2.5f);
        EXPECT_EQ(axes[1].joyNum, 3);
        EXPECT_EQ(axes[1].axis, 4);
        EXPECT_EQ(axes[1].type, kJoystickAxis);
        struct Expected { const char* name; const char* positive; const char* altPositive; };
        const Expected expected[] = {{"Submit", "return", "joystick button 0"}, {"Submit", "enter", "space"}, {"Cancel", "escape", "joystick button 1"}};
        for (size_t i = 0; i < 3; ++i)
        {
            // The added axes follow the stored ones, at positions 3, 4 and 5.
            EXPECT_EQ(axes[3 + i].GetName(), expected[i].name);
            EXPECT_EQ(axes[3 + i].positiveButton, StringToKey(expected[i].positive));
            EXPECT_EQ(axes[3 + i].altPositiveButton, StringToKey(expected[i].altPositive));
        }
        // Found by name after the read: the hash was recomputed.
        EXPECT_TRUE(input->GetAxes()[0].HasName(HashInputAxisName(core::string("One")), core::string("One")));
    }
}

TEST_F(InputSettings, Version1WithoutAxesKeepsDefaultsPlusUpgrade)
{
    version1->withAxes = false;
    Stored stored;
    Store(*version1, stored, false);
    ASSERT_TRUE(SafeRead(stored, *input, false));
    // With no stored array the 18 defaults stay, and the upgrade still adds its three, giving 21.
    // It goes by version and does not look for Submit or Cancel axes already present.
    EXPECT_EQ(input->GetAxes().size(), 21u);
}

TEST_F(InputSettings, MissingFieldsKeepDefaultsAndUnknownKeyNamesReadAsNoKey)
{
    StoredSparseInput* sparse = NewObject<StoredSparseInput>();
    SparseAxis& axis = sparse->m_Axes.emplace_back();
    axis.m_Name = "Run";
    // Key names are lower case, so this matches none and must read as 0 without failing the whole
    // read.
    axis.positiveButton = "Left Shift";
    Stored stored;
    Store(*sparse, stored, false);
    ASSERT_TRUE(SafeRead(stored, *input, false));
    ASSERT_EQ(input->GetAxes().size(), 1u);
    const InputAxis& read = input->GetAxes()[0];
    EXPECT_EQ(read.GetName(), "Run");
    EXPECT_EQ(read.positiveButton, 0);
    EXPECT_EQ(read.gravity, 7.0f);
    // Neither dead nor invert is in the stored tree, so both come from the defaults, while gravity
    // keeps its stored 7.
    EXPECT_EQ(read.dead, 0.001f);
    EXPECT_FALSE(read.invert);
    DestroySingleObject(sparse);
}

TEST_F(InputSettings, CodesWithoutNamesRoundTripAsNoKey)
{
    InputManager* copy = NewObject<InputManager>();
    // Code 37 is in range but has no name. Since buttons are stored by name, it is written as an
    // empty string and comes back as 0.
    input->GetAxes()[0].negativeButton = 37;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*input, bytes);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    ASSERT_EQ(copy->GetAxes().size(), 18u);
    EXPECT_EQ(copy->GetAxes()[0].negativeButton, 0);
    EXPECT_EQ(copy->GetAxes()[0].positiveButton, StringToKey("right"));
    EXPECT_EQ(copy->GetAxes()[17].GetName(), "Cancel");
    DestroySingleObject(copy);
}

TEST_F(InputSettings, TypeTreeNamesTheStoredFields)
{
    TypeTree tree;
    GenerateObjectTypeTree(*input, tree);
    core::string dump = tree.Dump();
    for (const char* field : {"m_Axes", "InputAxis", "descriptiveNegativeName", "altPositiveButton", "joyNum", "invert"})
        EXPECT_NE(dump.find(field), core::string::npos) << field;
}
}
