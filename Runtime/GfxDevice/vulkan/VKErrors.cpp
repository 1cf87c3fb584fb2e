/*
 * Turns Vulkan result codes and validation-layer messages into console lines. A failed call
 * reaches ReportVulkanError, which looks its name up in a fixed table and then calls the assertion
 * hook. Layer messages take another path: CreateDebugReportCallback registers DebugReportMessage
 * with an instance, and that function drops listed noise before it prints the rest with a severity
 * prefix. The data kept here is constant, so reporting needs no lock.
 */
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

namespace
{
struct VkResultNameRow
{
    int32_t value;
    const char* name;
};

// Searched by value rather than indexed, because the codes are sparse: they run from 5 down to -11
// and then jump to extension numbers such as -1000001004. The order of the rows is free.
const VkResultNameRow kVkResultNames[] = {
    {0, "VK_SUCCESS"},
    {1, "VK_NOT_READY"},
    {2, "VK_TIMEOUT"},
    {3, "VK_EVENT_SET"},
    {4, "VK_EVENT_RESET"},
    {5, "VK_INCOMPLETE"},
    {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
    {-3, "VK_ERROR_INITIALIZATION_FAILED"},
    {-4, "VK_ERROR_DEVICE_LOST"},
    {-5, "VK_ERROR_MEMORY_MAP_FAILED"},
    {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
    {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
    {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
    {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
    {-10, "VK_ERROR_TOO_MANY_OBJECTS"},
    {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
    {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
    {-1000000001, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {1000001003, "VK_SUBOPTIMAL_KHR"},
    {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
    {-1000003001, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
    {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
};

// The flags are a bit mask, so the order of the tests decides the label: a message with both the
// error and the warning bit reads "ERROR: ". No known bit gives an empty prefix.
const char* DebugReportPrefix(VkDebugReportFlagsEXT flags)
{
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        return "ERROR: ";
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        return "WARNING: ";
    if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT)
        return "PERFORMANCE WARNING: ";
    if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT)
        return "INFO: ";
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT)
        return "DEBUG: ";
    return "";
}

// Layer messages known to be noise for this device.
bool IsDroppedDebugMessage(VkDebugReportFlagsEXT flags, int32_t code)
{
    switch (code)
    {
        case 2: case 6: case 11: case 15: case 16: case 2341: return true;
        // These two are dropped only as warnings; with just the error bit set they are still
        // printed, whereas the codes above are dropped whatever their flags.
        case 51: case 53: return (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) != 0;
        default: return false;
    }
}
}

const char* VkResultName(VkResult result)
{
    for (const VkResultNameRow& row : kVkResultNames)
        if (row.value == int32_t(result))
            return row.name;
    return "Unknown error";
}

void ReportVulkanError(VkResult result, const char* file, int line)
{
    PrintConsole("Vulkan error %s (%d) file: %s, line: %d\n", VkResultName(result), int(result), file, line);
    DebugAssertNoOp("Vulkan error", "", line);
}

VkDebugReportCallbackEXT CreateDebugReportCallback(VkInstance instance)
{
    // An extension command, so it is fetched through the instance rather than called directly; the
    // lookup gives null when the instance was created without the debug-report extension.
    auto create = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT"));
    if (create == nullptr)
    {
        PrintConsole("vkCreateDebugReportCallbackEXT not available!");
        return VK_NULL_HANDLE;
    }
    VkDebugReportCallbackCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    // Only these two kinds are requested, so plain information, debug and performance messages do
    // not arrive through this callback.
    info.flags = VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_ERROR_BIT_EXT;
    info.pfnCallback = &DebugReportMessage;
    VkDebugReportCallbackEXT callback = VK_NULL_HANDLE;
    create(instance, &info, nullptr, &callback);
    return callback;
}

void DestroyDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback)
{
    if (callback == VK_NULL_HANDLE)
        return;
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
    if (destroy != nullptr)
        destroy(instance, callback, nullptr);
}

VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportMessage(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, uint64_t, size_t,
    int32_t messageCode, const char* layerPrefix, const char* message, void*)
{
    if (!IsDroppedDebugMessage(flags, messageCode))
        PrintConsole("VULKAN DEBUG: %s [%s, %d]: %s\n", DebugReportPrefix(flags), layerPrefix, messageCode, message);
    return VK_FALSE;
}
