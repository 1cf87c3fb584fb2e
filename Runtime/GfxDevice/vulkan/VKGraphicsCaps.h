#pragma once
// Reads the context's adapter once, writes the adapter report to the log and fills the engine's
// capability record: what the rest of the engine believes the Vulkan adapter can do. Runs once,
// after the context exists and before the device object is built.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

struct GraphicsCaps;
struct VKContext;

void FillVulkanGraphicsCaps(GraphicsCaps& caps, const VKContext& context);

// The vendor's name, or "Unknown (ID=<hex id>)".
// PCI vendor ids of adapters with their own rules.
constexpr uint32_t kVendorQualcomm = 0x5143;
constexpr uint32_t kVendorARM = 0x13B5;
const char* VulkanVendorName(uint32_t vendorId, char* buffer, uint32_t bufferSize);
// 2 sampled, 4 storage, 8 colour or depth-stencil attachment, in linear or optimal tiling.
uint32_t FormatCapabilityMask(VkFormat format);
