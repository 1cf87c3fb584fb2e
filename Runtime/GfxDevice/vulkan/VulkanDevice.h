#pragma once
// What the rest of the engine calls of the Vulkan device: the renderer probe, the context that the
// device is built on, the extension requests of other modules, and the adapter's capabilities.
// Each unit's own header holds the contracts; this one gathers the names the units and their
// callers share, so that every later unit of the device builds on the same ones.
#include "Runtime/GfxDevice/vulkan/VKContext.h"        // DetectVulkan, InitializeVulkanContext, AddRequested*Extension
#include "Runtime/GfxDevice/vulkan/VKErrors.h"         // VkResultName, ReportVulkanError
#include "Runtime/GfxDevice/vulkan/VKFormats.h"        // QueryVkFormatProperties, VkFormatSupportsFeatures, GetTextureFormatVkInfo,
                                                       // RenderTextureVkFormat, DepthVkFormat, VertexFormatToVkFormat
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"      // the entry-point table, LoadVulkanLibrary
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"   // FillVulkanGraphicsCaps
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"   // VKImageManager (images, uploads, samplers, texture ids),
                                                       // VKImage with its eager views, GetView(kind, face, slice, mip)
