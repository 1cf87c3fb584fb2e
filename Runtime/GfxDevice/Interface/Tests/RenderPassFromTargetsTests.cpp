// Render passes built from render-target setups: which surfaces become attachments, the depth
// index and the store action of multisampled surfaces.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"

namespace
{
// A surface with this flag stands for no real target: it gets no attachment and, as depth, leaves
// the depth index at -1.
const uint32_t kPlaceholder = 0x40;

RenderSurfaceBase Surface(bool color, int samples, uint32_t flags = 0)
{
    RenderSurfaceBase surface = {};
    surface.colorSurface = color;
    surface.width = 8;
    surface.height = 8;
    surface.samples = samples;
    surface.flags = flags;
    return surface;
}
}

TEST(RenderPassFromTargets, AttachmentsFollowTheRealSurfaces)
{
    RenderSurfaceBase placeholderColor = Surface(true, 1, kPlaceholder);
    RenderSurfaceBase placeholderDepth = Surface(false, 1, kPlaceholder);
    RenderSurfaceBase colorA = Surface(true, 1);
    RenderSurfaceBase colorB = Surface(true, 1);
    RenderSurfaceBase depth = Surface(false, 1);

    struct Case
    {
        const char* name;
        RenderSurfaceBase* colors[2];
        int colorCount;
        RenderSurfaceBase* depth;
        size_t attachments;
        size_t colorIndices;
        int depthIndex;
    };
    // Attachments are numbered over the real surfaces, colours first and depth last. One colour
    // plus depth gives two attachments with depth at index 1; with a placeholder colour, depth
    // moves up to index 0.
    const Case cases[] = {
        {"depth only", {&placeholderColor, nullptr}, 1, &depth, 1, 0, 0},
        {"two colours, placeholder depth", {&colorA, &colorB}, 2, &placeholderDepth, 2, 2, -1},
        {"colour and depth", {&colorA, nullptr}, 1, &depth, 2, 1, 1},
        {"no depth surface", {&colorA, nullptr}, 1, nullptr, 1, 1, -1},
    };
    for (const Case& c : cases)
    {
        RenderSurfaceSetup setup;
        setup.color[0] = c.colors[0];
        setup.color[1] = c.colors[1];
        setup.colorCount = c.colorCount;
        setup.depth = c.depth;
        // Mip level and slice differ, so a mix-up of the two fields in the packed target would
        // show.
        setup.mipLevel = 2;
        setup.depthSlice = 3;
        // Set for each case, yet the subpass may report read-only depth only when there is a depth
        // attachment.
        setup.flags = kRenderTargetReadOnlyDepth;
        RenderPassSetup pass;
        // A stale entry that survived would make the depth-only case count 2 attachments instead
        // of 1.
        pass.attachments.push_back(RenderPassSetup::Attachment());  // replaced
        MakeRenderPassFromRenderTargets(pass, setup);
        ASSERT_EQ(1u, pass.subPasses.size()) << c.name;
        EXPECT_EQ(c.attachments, pass.attachments.size()) << c.name;
        EXPECT_EQ(c.colorIndices, pass.subPasses[0].colorAttachments.size()) << c.name;
        EXPECT_EQ(c.depthIndex, pass.depthAttachment) << c.name;
        EXPECT_EQ(c.depthIndex >= 0, pass.subPasses[0].readOnlyDepth) << c.name;
        for (const RenderPassSetup::Attachment& attachment : pass.attachments)
        {
            EXPECT_EQ(2, AttachmentMipLevel(attachment.target)) << c.name;
            EXPECT_EQ(3, AttachmentDepthSlice(attachment.target)) << c.name;
        }
    }
}

TEST(RenderPassFromTargets, MultisampledSurfacesAreStoredUnlessDiscarded)
{
    RenderSurfaceBase multisampled = Surface(true, 4);
    RenderSurfaceBase single = Surface(true, 1);
    struct Case
    {
        RenderSurfaceBase* surface;
        uint8_t store;
        int32_t expected;
    };
    // For the 4-sample surface a requested store action of 0 or 2 comes out as 1 and 3 is kept,
    // while the single-sample surface keeps its 0.
    const Case cases[] = {{&multisampled, 0, 1}, {&multisampled, 3, 3}, {&single, 0, 0}, {&multisampled, 2, 1}};
    for (const Case& c : cases)
    {
        RenderSurfaceSetup setup;
        setup.color[0] = c.surface;
        setup.colorCount = 1;
        setup.colorStoreAction[0] = c.store;
        // The load action has to come through as requested even where the store action is
        // rewritten.
        setup.colorLoadAction[0] = kRenderTargetDontCare;
        RenderPassSetup pass;
        MakeRenderPassFromRenderTargets(pass, setup);
        ASSERT_EQ(1u, pass.attachments.size());
        EXPECT_EQ(c.expected, pass.attachments[0].storeAction) << "samples " << c.surface->samples << " store " << int(c.store);
        EXPECT_EQ(kRenderTargetDontCare, pass.attachments[0].loadAction);
    }
}
