// Reference fields set by their names: the named field and no other, and a clear refusal for a
// name the builder cannot place, whether asked directly or through a data-folder description.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/Transfer.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"
#include "tools/data-folder-builder/ReferenceFields.h"

namespace referencefieldtests
{
// References before and after a plain field and a list of references.
class LinkedAsset : public Object
{
    DECLARE_OBJECT_CLASS(LinkedAsset, Object)
public:
    using Super::Super;
    PPtr<Object> m_First;
    // A plain number between two references: a search for m_Second has to step over it, and asking
    // for it by name has to be refused.
    int32_t m_Count = 0;
    PPtr<Object> m_Second;
    dynamic_array<PPtr<Object>> m_List;
    // How far into the stored object this field begins depends on the length of m_List before it,
    // which is what the refusal test relies on.
    PPtr<Object> m_AfterList;
};
template<class TransferFunction>
void LinkedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the order of the fields in the stored form. Moving m_AfterList
    // ahead of m_List would take away the case where a list comes before the wanted reference.
    TRANSFER(m_First);
    TRANSFER(m_Count);
    TRANSFER(m_Second);
    TRANSFER(m_List);
    TRANSFER(m_AfterList);
}
// The offset 4703 differs from LinkUser's 4704, so the two test classes have separate type IDs.
IMPLEMENT_OBJECT_CLASS(LinkedAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 4703})
IMPLEMENT_TRANSFERS(LinkedAsset)

// A component whose reference comes after its link to its game object.
class LinkUser : public Component
{
    DECLARE_OBJECT_CLASS(LinkUser, Component)
public:
    using Super::Super;
    PPtr<Object> m_Target;
};
template<class TransferFunction>
void LinkUser::Transfer(TransferFunction& transfer)
{
    // The base class goes first, which puts the component's link to its game object ahead of
    // m_Target.
    Super::Transfer(transfer);
    TRANSFER(m_Target);
}
IMPLEMENT_OBJECT_CLASS(LinkUser, {.persistentTypeID = kFirstTestPersistentTypeID + 4704})
IMPLEMENT_TRANSFERS(LinkUser)

class ReferenceFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        m_Asset = NewObject<LinkedAsset>();
        // The four IDs differ, so a write that lands in a neighbouring field shows up as a wrong
        // number. The checks compare the IDs and do not follow them to objects.
        m_Asset->m_First = PPtr<Object>::FromInstanceID(11);
        m_Asset->m_Second = PPtr<Object>::FromInstanceID(12);
        m_Asset->m_List.push_back(PPtr<Object>::FromInstanceID(13));
        m_Asset->m_AfterList = PPtr<Object>::FromInstanceID(14);
    }
    void TearDown() override { DestroySingleObject(m_Asset); }

    // Compares the whole asset, not just the field a test has touched. The list size is an ASSERT
    // because element 0 is read next; when it fails it leaves this helper, while the calling test
    // goes on.
    void ExpectReferences(InstanceID first, InstanceID second, InstanceID listed, InstanceID afterList) const
    {
        EXPECT_EQ(first, m_Asset->m_First.GetInstanceID());
        EXPECT_EQ(second, m_Asset->m_Second.GetInstanceID());
        ASSERT_EQ(1u, m_Asset->m_List.size());
        EXPECT_EQ(listed, m_Asset->m_List[0].GetInstanceID());
        EXPECT_EQ(afterList, m_Asset->m_AfterList.GetInstanceID());
    }

    LinkedAsset* m_Asset = nullptr;
};

TEST_F(ReferenceFields, SetsOnlyTheNamedField)
{
    EXPECT_TRUE(databuilder::SetReferenceField(*m_Asset, "m_Second", 22));
    ExpectReferences(11, 22, 13, 14);
    // Setting the empty ID clears the reference. The 22 written to m_Second by the call before
    // must still be there, so the two calls do not undo each other.
    EXPECT_TRUE(databuilder::SetReferenceField(*m_Asset, "m_First", kInstanceIDNone));
    ExpectReferences(kInstanceIDNone, 22, 13, 14);
}

TEST_F(ReferenceFields, AComponentsFieldComesAfterItsGameObjectLink)
{
    LinkUser* user = NewObject<LinkUser>();
    EXPECT_TRUE(databuilder::HasReferenceField(*user, "m_Target"));
    // The field belongs to the derived class, so its place is found after the base component's
    // fields have been passed.
    EXPECT_TRUE(databuilder::SetReferenceField(*user, "m_Target", 31));
    EXPECT_EQ(31, user->m_Target.GetInstanceID());
    // The component was made without a game object and must still have none: a write that landed
    // on the earlier link would be a write to the wrong reference.
    EXPECT_EQ(nullptr, user->GetGameObjectPtr());
    DestroySingleObject(user);
}

TEST_F(ReferenceFields, RefusesANameItCannotPlace)
{
    // The error is a part of the expected log text, so the later rows can leave out the class name
    // that the first one spells out.
    struct Case
    {
        const char* field;
        const char* error;
    };
    const Case cases[] = {
        {"m_Missing", "finds no reference field 'm_Missing' in an object of class 'LinkedAsset'"},
        {"m_Count", "finds no reference field 'm_Count'"},
        // The list itself and its elements are not single fields.
        {"m_List", "finds no reference field 'm_List'"},
        // How many references the list holds is not in the tree, so the field's place is unknown.
        {"m_AfterList", "cannot set the reference field 'm_AfterList' of class 'LinkedAsset': a list of references comes before it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        LogCapture log;
        // Asking and setting must agree: a name that HasReferenceField denies is also refused by
        // SetReferenceField. The log is captured anew for each row, so a message from an earlier
        // row cannot satisfy a later one.
        EXPECT_FALSE(databuilder::HasReferenceField(*m_Asset, c.field));
        EXPECT_FALSE(databuilder::SetReferenceField(*m_Asset, c.field, 99));
        EXPECT_TRUE(log.Contains(c.error)) << log.All();
        // A refused call leaves the asset as SetUp made it. The 99 must not turn up in any of the
        // four places.
        ExpectReferences(11, 12, 13, 14);
    }
}

// A description whose reference the builder cannot place fails the whole folder with the reason.
TEST(ReferenceFieldsInADataFolder, ABadReferenceFailsTheFolder)
{
    // This test has no fixture, so it sets up the object model and a file system on real folders
    // itself, and takes the file system down again at the end.
    playertests::EnsurePlayerObjectModel();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    struct Case
    {
        const char* name;
        // A field's name and the index of the asset it should point to, counted from 0 in the
        // scene's levelAssets.
        databuilder::FieldReference assetReference;
        databuilder::FieldReference rootReference;
        const char* error;
    };
    const Case cases[] = {
        {"unknown asset field", {"m_Missing", 1}, {"m_Target", 0}, "finds no reference field 'm_Missing'"},
        {"asset out of range", {"m_First", 5}, {"m_Target", 0}, "reference field 'm_First' points to asset 5 of a file that has 2"},
        {"unknown root field", {"m_First", 1}, {"m_Other", 0}, "finds no extra component of 'MainRoot0' with the reference field 'm_Other'"},
    };
    // Each row has one bad reference and one good one, so the expected error can be traced to a
    // single cause.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        main.extraComponents = {"LinkUser"};
        // Two assets, A at index 0 and B at index 1. A reference to 1 can therefore be met, while
        // a reference to 5 is out of range and is reported along with the count of 2.
        main.levelAssets = {{"LinkedAsset", "A", {c.assetReference}}, {"LinkedAsset", "B", {}}};
        // The field is looked for among the root's extra components. LinkUser offers m_Target, so
        // m_Other matches none of them.
        main.rootReferences = {c.rootReference};
        databuilder::DataFolderDescription description;
        description.scenes = {main};
        TemporaryFolder folder;
        LogCapture log;
        EXPECT_FALSE(databuilder::WriteDataFolder(folder.Path(), description));
        EXPECT_TRUE(log.Contains(c.error)) << log.All();
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so this clean-up is reached
    // even after a failed row.
    DestroyFileSystem();
    SetLocalFileSystemFactory(nullptr);
}

// An extra component the builder cannot make fails the folder instead of writing a scene without it.
TEST(ExtraComponentsInADataFolder, AClassThatIsNoComponentFailsTheFolder)
{
    playertests::EnsurePlayerObjectModel();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    // Unknown, an asset class, and the abstract base of components.
    const char* const classes[] = {"NoSuchClass", "LinkedAsset", "Behaviour"};
    for (const char* className : classes)
    {
        SCOPED_TRACE(className);
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        // The valid LinkUser comes first, so the failure has to come from the second name and not
        // from extra components as such.
        main.extraComponents = {"LinkUser", className};
        databuilder::DataFolderDescription description;
        description.scenes = {main};
        TemporaryFolder folder;
        LogCapture log;
        EXPECT_FALSE(databuilder::WriteDataFolder(folder.Path(), description));
        // The message must quote the refused class, which shows that the builder stopped at that
        // name and not at LinkUser.
        EXPECT_TRUE(log.Contains((std::string("cannot add a component of class '") + className + "'").c_str())) << log.All();
    }
    DestroyFileSystem();
    SetLocalFileSystemFactory(nullptr);
}

}
