/*
 * Reduces a render-pass setup to a fixed-size block of bytes and turns such blocks into
 * VkRenderPass objects, each made once and kept in a map ordered by those bytes. Building fills
 * the attachment entries first, appends an entry for each resolve target, and then lets the
 * subpasses refer to entries by index. The compatible form overwrites the operations, so setups
 * that differ only there reach the same cached pass. Creation reads nothing but the description,
 * so whatever affects the render pass has to be encoded in it. The cache's mutex guards both of
 * its maps.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"

VkSampleCountFlagBits ToVkSampleCount(int32_t samples)
{
    uint32_t count = 1;
    // The signed 64-bit comparison lets a negative count fall out at once and give 1; compared as
    // unsigned it would look huge and give 64. The result can be cast directly because Vulkan's
    // sample-count bits equal the counts themselves.
    while (count < 64 && int64_t(count) < int64_t(samples))
        count *= 2;
    return VkSampleCountFlagBits(count);
}

namespace
{
// Counts the halvings of the rounded count: 4 gives 2, and 6 is first rounded to 8 and gives 3.
// The largest result is 6, for 64 samples, so it fits the three bits reserved for it.
uint8_t Log2OfSampleCount(int32_t samples)
{
    uint8_t log = 0;
    for (uint32_t count = ToVkSampleCount(samples); count > 1; count /= 2)
        ++log;
    return log;
}

uint8_t LoadOpOfAction(int32_t action)
{
    switch (action)
    {
        case kRenderTargetClear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
        case kRenderTargetDontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        // An unknown action loads, which keeps the existing contents.
        default: return VK_ATTACHMENT_LOAD_OP_LOAD;
    }
}

// Store actions: 0 store, 1 resolve, 2 store and resolve, 3 don't care.
bool StoreActionDiscards(int32_t action) { return action == 1 || action == 3; }
// Action 1 appears in both tests: the samples are resolved and then dropped. Action 2 resolves and
// keeps them too.
bool StoreActionResolves(int32_t action) { return action == 1 || action == 2; }
}

// Surplus attachments and subpasses are dropped at the fixed limits. Attachment entries keep the
// setup's indices, so the subpass lists can be copied over without renumbering.
void BuildRenderPassDescription(RenderPassDescription& out, const RenderPassSetup& setup)
{
    // Descriptions are compared byte by byte, so unused slots and the two zero bytes must hold the
    // same value every time. Without this, equal setups could miss each other in the cache.
    std::memset(&out, 0, sizeof(out));
    uint32_t attachments = uint32_t(setup.attachments.size());
    uint32_t subpasses = uint32_t(setup.subPasses.size());
    if (attachments > kVKMaxRenderPassAttachments)
        attachments = kVKMaxRenderPassAttachments;
    if (subpasses > kVKMaxSubpasses)
        subpasses = kVKMaxSubpasses;
    out.attachmentCount = uint8_t(attachments);
    out.subpassCount = uint8_t(subpasses);

    // For each attachment, resolveOf is the index of its resolve target and lastWriter the last
    // subpass that writes it. -1 means none in both.
    int32_t resolveOf[kVKMaxRenderPassAttachments];
    int32_t lastWriter[kVKMaxRenderPassAttachments];
    for (uint32_t i = 0; i < kVKMaxRenderPassAttachments; ++i)
        resolveOf[i] = lastWriter[i] = -1;

    for (uint32_t i = 0; i < attachments; ++i)
    {
        const RenderPassSetup::Attachment& source = setup.attachments[i];
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(source.surface);
        RenderPassAttachmentEntry& entry = out.attachments[i];
        const VkFormat format = surface != nullptr ? GetSurfaceFormat(*surface) : VK_FORMAT_UNDEFINED;
        const bool resolves = surface != nullptr && SurfaceIsMultisampledWithResolve(*surface);
        entry.format = uint8_t(format);
        entry.samples = Log2OfSampleCount(surface != nullptr ? surface->samples : 1);
        if (resolves)
            entry.samples |= kVKAttachmentResolves;
        if (VkFormatHasDepth(format) || VkFormatHasStencil(format))
            entry.samples |= kVKAttachmentDepth;
        const uint8_t load = LoadOpOfAction(source.loadAction);
        // The same load operation goes into the colour or depth bits and the stencil bits. A clear
        // (1) becomes 1 | 4 = 5, and don't care (2) becomes 2 | 8 = 10.
        entry.operations = uint8_t(load | load << 2);
        if (StoreActionDiscards(source.storeAction))
            entry.operations |= kVKAttachmentStoreDontCare;
        // Creating the render pass does not read these two fields, but they take part in the
        // comparison, so setups with different target words get separate cache entries.
        entry.selectorHigh = uint8_t(source.target >> 28);
        entry.selectorLow = uint16_t(source.target & 0xFFFF);

        // Resolve targets are appended after the setup's own entries: with two attachments that
        // both resolve, they get indices 2 and 3. Once the table is full, no target is added and
        // resolveOf stays -1.
        if (resolves && StoreActionResolves(source.storeAction) && out.attachmentCount < kVKMaxRenderPassAttachments)
        {
            const uint32_t index = out.attachmentCount++;
            RenderPassAttachmentEntry& resolve = out.attachments[index];
            resolve = entry;
            // The target of a resolve is single-sampled, so the log2 bits go to 0. The depth bit
            // survives, because it later decides the image layout.
            resolve.samples &= uint8_t(~(7u | kVKAttachmentResolves));
            // The resolved image is stored even when the multisampled one is discarded, as with
            // store action 1; otherwise the result of the resolve would be lost.
            resolve.operations = uint8_t((resolve.operations & ~kVKAttachmentStoreDontCare) | kVKAttachmentIsResolveTarget);
            resolveOf[i] = int32_t(index);
        }
    }

    for (uint32_t s = 0; s < subpasses; ++s)
    {
        const SubPassDesc& source = setup.subPasses[s];
        RenderPassSubpassEntry& entry = out.subpasses[s];
        // Index 0 is a valid attachment, so the zeroed slots have to be marked explicitly as
        // having no resolve.
        std::memset(entry.resolves, kVKNoResolve, sizeof(entry.resolves));
        const uint32_t colors = source.colorAttachments.size() < kVKMaxSubpassReferences ? uint32_t(source.colorAttachments.size()) : kVKMaxSubpassReferences;
        entry.colorCount = uint8_t(colors);
        for (uint32_t c = 0; c < colors; ++c)
        {
            const int32_t attachment = source.colorAttachments[c];
            // An unused slot of -1 becomes 255, which is above any attachment index and so turns
            // into VK_ATTACHMENT_UNUSED at creation.
            entry.colors[c] = uint8_t(attachment);
            // Subpasses are visited in order, so a later writer replaces an earlier one: an
            // attachment written in subpasses 0 and 2 ends with 2. Resolving sooner would miss the
            // later drawing.
            if (attachment >= 0 && attachment < int32_t(kVKMaxRenderPassAttachments) && resolveOf[attachment] >= 0)
                lastWriter[attachment] = int32_t(s);
        }
        // The depth attachment belongs to the whole setup, so each subpass gets the same one. The
        // flag bit is needed because index 0 is a valid depth attachment.
        if (setup.depthAttachment != -1)
        {
            entry.depth = uint8_t(setup.depthAttachment);
            entry.preserveAndDepth = 0x80;
        }
        entry.depthReadOnly = source.readOnlyDepth ? 1 : 0;
        const uint32_t inputs = source.inputs.size() < kVKMaxSubpassReferences ? uint32_t(source.inputs.size()) : kVKMaxSubpassReferences;
        entry.inputCount = uint8_t(inputs);
        for (uint32_t n = 0; n < inputs; ++n)
            entry.inputs[n] = uint8_t(source.inputs[n]);
    }
    // Depth is bound in every subpass, so its last writer is taken to be the final one.
    const int32_t depth = setup.depthAttachment;
    if (depth >= 0 && depth < int32_t(kVKMaxRenderPassAttachments) && resolveOf[depth] >= 0 && subpasses > 0)
        lastWriter[depth] = int32_t(subpasses) - 1;

    // The resolve slot is chosen by the attachment's own index, which is below the nine slots for
    // every attachment that can resolve (resolve targets come after the setup's attachments).
    for (uint32_t i = 0; i < attachments; ++i)
        if (resolveOf[i] >= 0 && lastWriter[i] >= 0 && i < kVKMaxSubpassReferences)
            out.subpasses[lastWriter[i]].resolves[i] = uint8_t(resolveOf[i]);
}

// Vulkan ignores load and store operations when it decides whether two render passes are
// compatible, so they can be flattened to one value. A clear with a discarded store, 5 | 16 = 21,
// becomes 10, the same as any other attachment. Formats, sample counts and references stay, since
// compatibility depends on them.
void MakeRenderPassDescriptionCompatible(RenderPassDescription& description)
{
    const uint8_t dontCare = uint8_t(VK_ATTACHMENT_LOAD_OP_DONT_CARE | VK_ATTACHMENT_LOAD_OP_DONT_CARE << 2);
    for (uint32_t i = 0; i < description.attachmentCount; ++i)
        description.attachments[i].operations = uint8_t((description.attachments[i].operations & 0xC0) | dontCare);
}

void BuildCompatibleRenderPassDescription(RenderPassDescription& out, const RenderPassSetup& setup)
{
    BuildRenderPassDescription(out, setup);
    MakeRenderPassDescriptionCompatible(out);
}

namespace
{
bool EntryIsDepth(const RenderPassDescription& description, uint32_t index)
{
    return index < description.attachmentCount && (description.attachments[index].samples & kVKAttachmentDepth) != 0;
}

// An index beyond the attachments, such as the 255 left by an empty slot, and an entry without a
// format both give an unused reference, so callers need no checks of their own.
VkAttachmentReference ReferenceTo(const RenderPassDescription& description, uint32_t index, VkImageLayout layout)
{
    const bool used = index < description.attachmentCount && description.attachments[index].format != 0;
    return VkAttachmentReference{used ? index : VK_ATTACHMENT_UNUSED, layout};
}
}

// The create info points into local arrays, one row per subpass, which therefore have to live in
// this scope until vkCreateRenderPass returns.
VkRenderPass CreateRenderPassFromDescription(VkDevice device, const RenderPassDescription& description)
{
    VkAttachmentDescription attachments[kVKMaxRenderPassAttachments] = {};
    for (uint32_t i = 0; i < description.attachmentCount; ++i)
    {
        const RenderPassAttachmentEntry& entry = description.attachments[i];
        const bool depth = (entry.samples & kVKAttachmentDepth) != 0;
        const VkAttachmentStoreOp store = (entry.operations & kVKAttachmentStoreDontCare) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        attachments[i].format = VkFormat(entry.format);
        // Undoes the log2 packing: a stored 2 gives 4 samples.
        attachments[i].samples = VkSampleCountFlagBits(1u << (entry.samples & 7));
        attachments[i].loadOp = VkAttachmentLoadOp(entry.operations & 3);
        attachments[i].storeOp = store;
        attachments[i].stencilLoadOp = VkAttachmentLoadOp((entry.operations >> 2) & 3);
        attachments[i].stencilStoreOp = store;
        // Initial and final layouts are the same, so an image must already be in its attachment
        // layout when the pass begins and is in that layout again when it ends.
        attachments[i].initialLayout = attachments[i].finalLayout =
            depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }

    VkSubpassDescription subpasses[kVKMaxSubpasses] = {};
    VkAttachmentReference colors[kVKMaxSubpasses][kVKMaxSubpassReferences];
    VkAttachmentReference inputs[kVKMaxSubpasses][kVKMaxSubpassReferences];
    VkAttachmentReference resolves[kVKMaxSubpasses][kVKMaxSubpassReferences];
    VkAttachmentReference depths[kVKMaxSubpasses];
    uint32_t preserves[kVKMaxSubpasses][kVKMaxSubpassReferences];
    for (uint32_t s = 0; s < description.subpassCount; ++s)
    {
        const RenderPassSubpassEntry& entry = description.subpasses[s];
        VkSubpassDescription& subpass = subpasses[s];
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        const uint32_t colorCount = entry.colorCount < kVKMaxSubpassReferences ? entry.colorCount : kVKMaxSubpassReferences;
        bool anyResolve = false;
        for (uint32_t c = 0; c < colorCount; ++c)
        {
            colors[s][c] = ReferenceTo(description, entry.colors[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            anyResolve = anyResolve || entry.resolves[c] != kVKNoResolve;
        }
        subpass.colorAttachmentCount = colorCount;
        subpass.pColorAttachments = colors[s];
        // The resolve array is given only when some colour slot resolves. Vulkan then expects one
        // element per colour attachment, so slots without a target are filled with unused
        // references.
        if (anyResolve)
        {
            for (uint32_t c = 0; c < colorCount; ++c)
            {
                const uint8_t target = entry.resolves[c];
                resolves[s][c] = target == kVKNoResolve ? VkAttachmentReference{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}
                    : ReferenceTo(description, target, EntryIsDepth(description, target) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                                                          : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            }
            subpass.pResolveAttachments = resolves[s];
        }
        const uint32_t inputCount = entry.inputCount < kVKMaxSubpassReferences ? entry.inputCount : kVKMaxSubpassReferences;
        // Input attachments are read by the fragment shader, hence the read-only layouts; a depth
        // image needs the depth variant.
        for (uint32_t n = 0; n < inputCount; ++n)
            inputs[s][n] = ReferenceTo(description, entry.inputs[n], EntryIsDepth(description, entry.inputs[n])
                ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        subpass.inputAttachmentCount = inputCount;
        subpass.pInputAttachments = inputs[s];
        const VkImageLayout depthLayout = entry.depthReadOnly != 0 ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Without the flag bit the depth index means nothing, so it is not looked at.
        depths[s] = (entry.preserveAndDepth & 0x80) != 0 ? ReferenceTo(description, entry.depth, depthLayout)
                                                         : VkAttachmentReference{VK_ATTACHMENT_UNUSED, depthLayout};
        subpass.pDepthStencilAttachment = &depths[s];
        // The low seven bits are the count and the top bit is the depth flag, so it is masked off
        // first. BuildRenderPassDescription leaves the count at 0.
        const uint32_t preserveCount = (entry.preserveAndDepth & 0x7F) < kVKMaxSubpassReferences ? (entry.preserveAndDepth & 0x7F) : kVKMaxSubpassReferences;
        for (uint32_t p = 0; p < preserveCount; ++p)
            preserves[s][p] = entry.preserves[p];
        subpass.preserveAttachmentCount = preserveCount;
        subpass.pPreserveAttachments = preserves[s];
    }

    VkSubpassDependency dependencies[kVKMaxSubpasses] = {};
    uint32_t dependencyCount = 0;
    // Chains each subpass to the one before it, so three subpasses give two dependencies and a
    // single one gives none. They make colour and depth writes visible to the next subpass's input
    // reads and depth tests.
    for (uint32_t s = 1; s < description.subpassCount; ++s)
    {
        VkSubpassDependency& dependency = dependencies[dependencyCount++];
        dependency.srcSubpass = s - 1;
        dependency.dstSubpass = s;
        dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dependency.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
        dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependency.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        // By region, a pixel waits only for the same area of the previous subpass, which lets
        // tile-based GPUs stay within a tile.
        dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    }

    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = description.attachmentCount;
    info.pAttachments = attachments;
    info.subpassCount = description.subpassCount;
    info.pSubpasses = subpasses;
    info.dependencyCount = dependencyCount;
    info.pDependencies = dependencies;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateRenderPass(device, &info, nullptr, &pass)) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pass;
}

// The order has no meaning beyond being consistent, which is all the map needs. It relies on
// descriptions having been zeroed before they were filled.
bool RenderPassDescriptionLess::operator()(const RenderPassDescription& a, const RenderPassDescription& b) const
{
    return std::memcmp(&a, &b, sizeof(RenderPassDescription)) < 0;
}

// Destroys the passes without taking the mutex, so no other thread may still be using the cache,
// and the GPU must be done with the passes. The refused map holds only null handles and needs no
// cleanup.
VKRenderPassCache::~VKRenderPassCache()
{
    for (const auto& entry : m_Passes)
        vkDestroyRenderPass(m_Device, entry.second, nullptr);
}

VkRenderPass VKRenderPassCache::GetRenderPass(const RenderPassDescription& description)
{
    if (description.attachmentCount == 0)
        return VK_NULL_HANDLE;
    // Held across creation as well as lookup; otherwise two threads missing on the same
    // description would both create a pass, and the one that failed to insert would leak.
    m_Mutex.Lock();
    Map::iterator found = m_Passes.find(description);
    VkRenderPass pass = found != m_Passes.end() ? found->second : VK_NULL_HANDLE;
    if (pass == VK_NULL_HANDLE)
    {
        pass = CreateRenderPassFromDescription(m_Device, description);
        // Only a successful pass enters m_Passes. A refusal goes into m_Refused, whose emplace
        // reports true just the first time, and that limits the message to one per description.
        if (pass != VK_NULL_HANDLE)
            m_Passes.emplace(description, pass);
        else if (m_Refused.emplace(description, VK_NULL_HANDLE).second)
            ErrorStringFormat("Vulkan: could not create a render pass of %d attachments and %d subpasses",
                int(description.attachmentCount), int(description.subpassCount));
    }
    m_Mutex.Unlock();
    return pass;
}

size_t VKRenderPassCache::GetCount()
{
    // Another thread may be inserting, so even reading the size needs the lock. Refused
    // descriptions are not counted.
    m_Mutex.Lock();
    const size_t count = m_Passes.size();
    m_Mutex.Unlock();
    return count;
}
