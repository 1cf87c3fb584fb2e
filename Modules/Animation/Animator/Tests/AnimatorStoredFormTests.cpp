// The stored settings of the Animator: the 40 bytes after the Behaviour part, and the type-tree
// road with older versions and missing fields, fed by the independent writer.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/IndependentStoredForm.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animatorstoredtest
{
// Written without hierarchy links the Behaviour part is m_Enabled, aligned to 4.
const size_t kSettingsStart = 4;

class AnimatorStoredForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
    void TearDown() override
    {
        for (Object* o : objects)
            DestroySingleObject(o);
    }
    // Records each object it makes, so TearDown destroys it even when a failed ASSERT leaves the
    // test early.
    template<class T>
    T* New()
    {
        T* o = NewObject<T>();
        objects.push_back(o);
        return o;
    }
    std::vector<Object*> objects;
};

// Copies with memcpy because fields need not be aligned in the buffer: the 8-byte value at
// settings offset 16 starts at byte 20, which is not a multiple of 8.
template<class T>
T At(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST_F(AnimatorStoredForm, TheSettingsTakeFortyBytesWithReferencesAsInstanceIds)
{
    Animator* animator = New<Animator>();
    Avatar* avatar = New<Avatar>();
    animator->SetAvatar(avatar);
    // No object with ID 4321 is made here. The test needs only the number, which must come out
    // unchanged in the bytes.
    animator->SetRuntimeAnimatorControllerID(4321);
    animator->SetCullingMode(2);
    animator->SetApplyRootMotion(true);
    animator->SetAllowConstantClipSamplingOptimization(false);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*animator, bytes);
    // After the 4 bytes of the Behaviour part each reference takes 12 bytes, a 4-byte ID and an
    // 8-byte zero, so the second starts at settings offset 12. Two 4-byte integers follow at 24
    // and 28, and eight flag bytes from 32 end the settings at 40, which makes 44 bytes in total.
    ASSERT_EQ(bytes.size(), kSettingsStart + 40);
    EXPECT_EQ(At<int32_t>(bytes, kSettingsStart + 0), avatar->GetInstanceID());
    EXPECT_EQ(At<int64_t>(bytes, kSettingsStart + 4), 0);
    EXPECT_EQ(At<int32_t>(bytes, kSettingsStart + 12), 4321);
    EXPECT_EQ(At<int64_t>(bytes, kSettingsStart + 16), 0);
    EXPECT_EQ(At<int32_t>(bytes, kSettingsStart + 24), 2);
    EXPECT_EQ(At<int32_t>(bytes, kSettingsStart + 28), 0);
    // Compared as one block, so the zero bytes around the two ones belong to the tested layout as
    // well.
    const uint8_t flags[] = {1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes.data() + kSettingsStart + 32, flags, sizeof(flags)), 0);

    Animator* read = New<Animator>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(read->GetAvatar(), avatar);
    EXPECT_EQ(read->GetCullingMode(), 2);
    EXPECT_TRUE(read->GetApplyRootMotion());
    EXPECT_FALSE(read->GetAllowConstantClipSamplingOptimization());
    // Covers the settings not checked by a getter above, such as the controller ID.
    EXPECT_TRUE(SerializedDataEqual(*animator, *read));

    TypeTree tree;
    GenerateObjectTypeTree(*animator, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    EXPECT_EQ(std::string(tree.Root().FindChild("m_Avatar").GetType()), "PPtr<Avatar>");
    EXPECT_EQ(std::string(tree.Root().FindChild("m_Controller").GetType()), "PPtr<RuntimeAnimatorController>");
    EXPECT_EQ(std::string(tree.Root().FindChild("m_ApplyRootMotion").GetType()), "bool");
}

// An Animator written by animator_fixture.py, read through its stored tree.
bool ReadIndependent(Animator& target, const std::vector<std::string>& options)
{
    return ReadIndependentStoredForm(target, "Modules/Animation/Animator/Tests/animator_fixture.py", options);
}

// At version 2 the flag decides: 1 gives mode 1, while 0 or no flag gives mode 0. At version 3 the
// flag has no say, and mode 2 is expected with or without the option.
TEST_F(AnimatorStoredForm, OlderVersionsTakeTheUpdateModeFromTheAnimatePhysicsFlag)
{
    struct Case
    {
        std::vector<std::string> options;
        int32_t updateMode;
        bool allowFlags;  // the two allow flags as read (the data stores 0 when it has them)
    } cases[] = {
        {{"--version", "2", "--animate-physics", "1"}, 1, false},
        {{"--version", "2", "--animate-physics", "0"}, 0, false},
        {{"--version", "2"}, 0, false},
        {{"--version", "3", "--animate-physics", "1"}, 2, false},
        {{"--version", "3", "--without-allow-flags"}, 2, true},
    };
    for (const Case& c : cases)
    {
        std::string name;
        for (const std::string& o : c.options)
            name += o + " ";
        // Each case reads into a fresh Animator. When the data lacks the allow flags, the values a
        // new Animator starts with must stay, which is why the last case expects true.
        Animator* read = New<Animator>();
        ASSERT_TRUE(ReadIndependent(*read, c.options)) << name;
        EXPECT_EQ(read->GetUpdateMode(), c.updateMode) << name;
        EXPECT_EQ(read->GetCullingMode(), 1) << name;
        EXPECT_TRUE(read->GetApplyRootMotion()) << name;
        EXPECT_EQ(read->GetHasTransformHierarchy(), c.allowFlags) << name;
        EXPECT_EQ(read->GetAllowConstantClipSamplingOptimization(), c.allowFlags) << name;
    }
}
}
