#pragma once
// Every render pass the device begins, and every pipeline it builds, needs a VkRenderPass. The
// engine's render-pass setup is reduced to a fixed-size, byte-comparable description, and the cache
// makes the render pass of each distinct description once. Two descriptions come from one setup:
// the full one (the real load and store operations, to begin the pass) and the compatible one
// (operations normalised, for framebuffers and pipelines, so that passes differing only in their
// operations share them).
//
// Room for 8 multisampled colour targets and a depth target that all resolve in the pass: 17
// attachments, as the framebuffer binding holds.
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

struct RenderPassSetup;
struct VKRenderSurface;

const uint32_t kVKMaxRenderPassAttachments = 17;
const uint32_t kVKMaxSubpasses = 8;
const uint32_t kVKMaxSubpassReferences = 9;
const uint8_t kVKNoResolve = 255;

struct RenderPassAttachmentEntry
{
    uint8_t format;        // VkFormat; 0 an empty slot, whose references become VK_ATTACHMENT_UNUSED
    uint8_t samples;       // bits 0-2 log2 of the sample count, bit 3 resolves into another image, bit 4 depth format
    uint8_t operations;    // bits 0-1 load op, 2-3 stencil load op, bit 4 store DONT_CARE, bit 5 a resolve target
    uint8_t selectorHigh;  // the top 4 bits of the attachment's target word
    uint16_t selectorLow;  // its low 16 bits
};

struct RenderPassSubpassEntry
{
    uint8_t colorCount;
    uint8_t inputCount;
    uint8_t preserveAndDepth;  // bits 0-6 preserve count, bit 7 has a depth attachment
    uint8_t colors[kVKMaxSubpassReferences];
    uint8_t inputs[kVKMaxSubpassReferences];
    uint8_t resolves[kVKMaxSubpassReferences];  // per colour slot, kVKNoResolve for none
    uint8_t preserves[kVKMaxSubpassReferences];
    uint8_t depth;
    uint8_t depthReadOnly;
};

struct RenderPassDescription
{
    uint8_t attachmentCount;   // 0 stands for no render pass
    uint8_t zero0;
    RenderPassAttachmentEntry attachments[kVKMaxRenderPassAttachments];
    uint8_t subpassCount;
    RenderPassSubpassEntry subpasses[kVKMaxSubpasses];
    uint8_t zero1;
};
static_assert(sizeof(RenderPassAttachmentEntry) == 6 && sizeof(RenderPassSubpassEntry) == 41, "entries are byte images");
static_assert(sizeof(RenderPassDescription) == 434, "the description is compared as raw bytes");

// Bits of RenderPassAttachmentEntry::samples and ::operations.
const uint8_t kVKAttachmentResolves = 1 << 3;
const uint8_t kVKAttachmentDepth = 1 << 4;
const uint8_t kVKAttachmentStoreDontCare = 1 << 4;
const uint8_t kVKAttachmentIsResolveTarget = 1 << 5;

// The count rounded up to a power of two, at most 64 (0 and 1 give 1, 3 gives 4, 6 gives 8).
VkSampleCountFlagBits ToVkSampleCount(int32_t samples);

void BuildRenderPassDescription(RenderPassDescription& out, const RenderPassSetup& setup);
void BuildCompatibleRenderPassDescription(RenderPassDescription& out, const RenderPassSetup& setup);
// Load DONT_CARE (both), store STORE, no resolve-target bit on every attachment.
void MakeRenderPassDescriptionCompatible(RenderPassDescription& description);
// Null (with the failure reported) when Vulkan refused it.
VkRenderPass CreateRenderPassFromDescription(VkDevice device, const RenderPassDescription& description);

struct RenderPassDescriptionLess
{
    bool operator()(const RenderPassDescription& a, const RenderPassDescription& b) const;
};

// Threads: any thread; the mutex covers lookup, insertion and creation, so a description is made
// at most once. Entries live as long as the cache.
class VKRenderPassCache
{
public:
    explicit VKRenderPassCache(VkDevice device) : m_Device(device) {}
    ~VKRenderPassCache();
    VKRenderPassCache(const VKRenderPassCache&) = delete;
    VKRenderPassCache& operator=(const VKRenderPassCache&) = delete;

    // Null for a description without attachments, and when Vulkan refused the pass: the refusal
    // is logged once per description and nothing is cached, so a later call tries again.
    VkRenderPass GetRenderPass(const RenderPassDescription& description);
    size_t GetCount();

private:
    typedef std::map<RenderPassDescription, VkRenderPass, RenderPassDescriptionLess,
        stl_allocator<std::pair<const RenderPassDescription, VkRenderPass>, kMemGfxDevice>> Map;
    VkDevice m_Device;
    Map m_Passes;
    Map m_Refused;
    Mutex m_Mutex;
};
