#pragma once
// How the Vulkan device reports failed calls: the result's name, one console line naming the
// source file and line, and the engine's assertion hook (which does nothing in the player, so the
// caller decides what follows). Stateless: any thread may report.
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

// The standard name of a result; "Unknown error" for any value outside the table.
const char* VkResultName(VkResult result);

// Writes "Vulkan error <name> (<number>) file: <file>, line: <line>" and calls the assertion hook.
void ReportVulkanError(VkResult result, const char* file, int line);

// Evaluates a Vulkan call once and reports it when it failed; gives the result.
#define VK_REPORT_FAILURE(call) CheckVulkanResult((call), __FILE__, __LINE__)
inline VkResult CheckVulkanResult(VkResult result, const char* file, int line)
{
    if (result != VK_SUCCESS)
        ReportVulkanError(result, file, line);
    return result;
}

// The debug-report hook: forwards the validation layers' warnings and errors to the log. Nothing
// in start-up installs it. Create gives null (and says so) when the instance lacks the command.
VkDebugReportCallbackEXT CreateDebugReportCallback(VkInstance instance);
// Does nothing for a null callback, without even looking the command up.
void DestroyDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback);
// The filter Vulkan calls; always VK_FALSE, so the triggering call goes on.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportMessage(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
    uint64_t object, size_t location, int32_t messageCode, const char* layerPrefix, const char* message, void* userData);
