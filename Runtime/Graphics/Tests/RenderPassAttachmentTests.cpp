// The render pass attachment object: registered under its persistent id, with an empty stored
// form that reads and writes nothing; and the active colour gamut query.
#include <gtest/gtest.h>
#include "Runtime/Graphics/ActiveColorGamut.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
class RenderPassAttachmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        attachment = NewObject<RenderPassAttachment>();
        ASSERT_NE(attachment, nullptr);
    }
    void TearDown() override { DestroySingleObject(attachment); }
    RenderPassAttachment* attachment = nullptr;
};
} // namespace

TEST_F(RenderPassAttachmentTest, IsRegisteredAsAPlainObject)
{
    const RTTI* type = attachment->GetType();
    EXPECT_STREQ(type->className, "RenderPassAttachment");
    EXPECT_EQ(type->persistentTypeID, 1571458007);
    EXPECT_EQ(type->base, Object::GetTypeStatic());
    EXPECT_FALSE(type->isAbstract);
}

TEST_F(RenderPassAttachmentTest, WritesNoBytesAndReadsNone)
{
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*attachment, bytes);
    EXPECT_TRUE(bytes.empty());

    // Bytes that belong to the next object stay unread.
    const uint8_t following[] = {1, 2, 3, 4};
    bytes.assign(following, following + 4);
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, attachment->GetMemoryLabel(), false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    attachment->TransferStreamedRead(transfer);
    EXPECT_EQ(transfer.GetCachedReader().End(), 0u);
}

TEST_F(RenderPassAttachmentTest, TypeTreeIsTheBaseNodeAlone)
{
    TypeTree tree;
    GenerateObjectTypeTree(*attachment, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetName(), "Base");
    EXPECT_STREQ(root.GetType(), "RenderPassAttachment");
    EXPECT_TRUE(root.Children().IsNull());
}

// Safe reads through the attachment's own stored tree and through a tree without its "Base" node
// both read nothing; the reader reports the missing node.
TEST_F(RenderPassAttachmentTest, SafeReadFindsNothingToRead)
{
    storedlayout::StoredObject stored;
    storedlayout::Store(*attachment, stored);
    EXPECT_TRUE(storedlayout::SafeRead(stored, *attachment));

    LogCapture log;
    storedlayout::StoredObject empty;
    EXPECT_TRUE(storedlayout::SafeRead(empty, *attachment));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
}

TEST(ActiveColorGamut, StaysSRGBWhenTheQualityLevelChanges)
{
    rendertest::EnsureRendererEnvironment();
    EXPECT_EQ(GetActiveColorGamut(), 0);
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetCurrentIndexForEditing(0);
    EXPECT_EQ(GetActiveColorGamut(), 0);
    quality->SetCurrentIndexForEditing(quality->GetLevelCount() - 1);
    EXPECT_EQ(GetActiveColorGamut(), 0);
    DestroySingleObject(quality);
}
