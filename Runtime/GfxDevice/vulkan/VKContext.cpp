/*
 * Brings up Vulkan in a fixed order (library, instance, adapter, device, queue) and keeps the
 * result in one static context. Layers and extensions follow a common path: the names wanted are
 * compared with what the driver reports, and the matches are stored in the context's enabled
 * lists, which the Is...Enabled queries search later. The extension entries are pointers into the
 * requested-name lists, so those lists must stay alive and unchanged while the enabled ones are
 * read. DetectVulkan runs the instance step alone as a probe and destroys its instance again.
 */
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include <cstring>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
VKContext s_VKContext;
dynamic_array<core::string>* s_RequestedInstanceExtensions = nullptr;
dynamic_array<core::string>* s_RequestedDeviceExtensions = nullptr;

// Creates just the lists that are still null, so it can run from the runtime initialiser and again
// from each getter without losing names already added.
void CreateRequestedExtensionLists(void*)
{
    if (s_RequestedInstanceExtensions == nullptr)
        s_RequestedInstanceExtensions = TOVAN_NEW(dynamic_array<core::string>, kMemGfxDevice)(kMemDynamicArray);
    if (s_RequestedDeviceExtensions == nullptr)
        s_RequestedDeviceExtensions = TOVAN_NEW(dynamic_array<core::string>, kMemGfxDevice)(kMemDynamicArray);
}

// The enabled extension lists in the context point into these strings and must not be read after
// this. Resetting the pointers to null lets a later getter call build new lists.
void DestroyRequestedExtensionLists(void*)
{
    TOVAN_DELETE(s_RequestedInstanceExtensions, kMemGfxDevice);
    TOVAN_DELETE(s_RequestedDeviceExtensions, kMemGfxDevice);
    s_RequestedInstanceExtensions = nullptr;
    s_RequestedDeviceExtensions = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_RequestedExtensionListsRegistration(&CreateRequestedExtensionLists, &DestroyRequestedExtensionLists, 0);

const char* const kStandardValidationLayer = "VK_LAYER_LUNARG_standard_validation";
const char* const kValidationLayers[] = {
    "VK_LAYER_GOOGLE_threading",
    "VK_LAYER_LUNARG_parameter_validation",
    "VK_LAYER_LUNARG_object_tracker",
    "VK_LAYER_LUNARG_core_validation",
    "VK_LAYER_LUNARG_device_limits",
    "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_swapchain",
    "VK_LAYER_GOOGLE_unique_objects",
};

// Adding a name twice has no effect. This matters because CreateVulkanInstance adds its own names
// on each run, and it can run once for the probe and again for the context.
void AddRequestedName(dynamic_array<core::string>& list, const char* name)
{
    for (const core::string& existing : list)
        if (strcmp(existing.c_str(), name) == 0)
            return;
    list.push_back(core::string(name, kMemGfxDevice));
}

bool HasLayer(const dynamic_array<VkLayerProperties>& layers, const char* name)
{
    for (const VkLayerProperties& layer : layers)
        if (strcmp(layer.layerName, name) == 0)
            return true;
    return false;
}

// Only with "force-vulkan-layers": the standard-validation layer alone, else each known layer
// that is installed, in the table's order.
void EnableValidationLayers(const dynamic_array<VkLayerProperties>& available, dynamic_array<const char*>& enabled)
{
    // Cleared before the option is checked, so a repeated run neither doubles the names nor keeps
    // old ones.
    enabled.clear();
    if (!HasCommandLineOption("force-vulkan-layers"))
        return;
    if (HasLayer(available, kStandardValidationLayer))
        enabled.push_back(kStandardValidationLayer);
    else
        for (const char* layer : kValidationLayers)
            if (HasLayer(available, layer))
                enabled.push_back(layer);
    for (const char* layer : enabled)
        PrintConsole("[Vulkan init] layer enabled: %s\n", layer);
}

// Asks for the count first, then for the data. The second call rewrites count with the number of
// entries it filled in, so the last resize cuts off a tail left empty if the list shrank between
// the calls.
void EnumerateInstanceLayers(dynamic_array<VkLayerProperties>& layers)
{
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    layers.resize_initialized(count, VkLayerProperties{});
    if (count != 0)
        VK_REPORT_FAILURE(vkEnumerateInstanceLayerProperties(&count, layers.data()));
    layers.resize_initialized(count, VkLayerProperties{});
}

// Gives the create calls a null name array to go with a count of zero, whatever data() returns for
// an empty list.
const char* const* DataOrNull(const dynamic_array<const char*>& names)
{
    return names.empty() ? nullptr : names.data();
}

// Returns an index, not a handle: if family 0 has only transfer and family 1 has graphics and
// compute, the result is 1. The caller must test for -1 before converting to unsigned.
int32_t FirstGraphicsQueueFamily(VkPhysicalDevice physicalDevice)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
    dynamic_array<VkQueueFamilyProperties> families(count, VkQueueFamilyProperties{}, kMemGfxDevice);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, families.data());
    for (uint32_t i = 0; i < count && i < families.size(); ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
            return int32_t(i);
    return -1;
}

// The features the device turns on when the adapter has them; every other one stays off.
void CopyEnabledFeatures(const VkPhysicalDeviceFeatures& supported, VkPhysicalDeviceFeatures& enabled)
{
    // Starts from all features off, so a feature missing from the list below stays off even when
    // the adapter supports it. A new feature has to be added there before shaders or pipelines can
    // rely on it.
    enabled = VkPhysicalDeviceFeatures{};
// Copies the adapter's own answer rather than setting true, because vkCreateDevice fails when
// asked for a feature the adapter lacks.
#define COPY_FEATURE(name) enabled.name = supported.name;
    COPY_FEATURE(robustBufferAccess) COPY_FEATURE(imageCubeArray) COPY_FEATURE(independentBlend)
    COPY_FEATURE(geometryShader) COPY_FEATURE(tessellationShader) COPY_FEATURE(logicOp) COPY_FEATURE(depthClamp)
    COPY_FEATURE(fillModeNonSolid) COPY_FEATURE(samplerAnisotropy) COPY_FEATURE(textureCompressionETC2)
    COPY_FEATURE(textureCompressionASTC_LDR) COPY_FEATURE(textureCompressionBC) COPY_FEATURE(fragmentStoresAndAtomics)
    COPY_FEATURE(shaderTessellationAndGeometryPointSize) COPY_FEATURE(shaderImageGatherExtended)
    COPY_FEATURE(shaderStorageImageExtendedFormats) COPY_FEATURE(shaderStorageImageMultisample)
    COPY_FEATURE(shaderStorageImageReadWithoutFormat) COPY_FEATURE(shaderStorageImageWriteWithoutFormat)
    COPY_FEATURE(shaderUniformBufferArrayDynamicIndexing) COPY_FEATURE(shaderSampledImageArrayDynamicIndexing)
    COPY_FEATURE(shaderStorageBufferArrayDynamicIndexing) COPY_FEATURE(shaderStorageImageArrayDynamicIndexing)
    COPY_FEATURE(shaderClipDistance) COPY_FEATURE(shaderCullDistance) COPY_FEATURE(shaderFloat64) COPY_FEATURE(shaderInt64)
    COPY_FEATURE(shaderResourceResidency) COPY_FEATURE(shaderResourceMinLod) COPY_FEATURE(sparseBinding)
    COPY_FEATURE(sparseResidencyBuffer) COPY_FEATURE(sparseResidencyImage2D) COPY_FEATURE(sparseResidencyImage3D)
    COPY_FEATURE(sparseResidency2Samples) COPY_FEATURE(sparseResidency4Samples) COPY_FEATURE(sparseResidency8Samples)
    COPY_FEATURE(sparseResidency16Samples) COPY_FEATURE(sparseResidencyAliased)
#undef COPY_FEATURE
}

// The lengths are compared first, so a prefix does not match and memcmp stays inside both strings:
// "VK_KHR_display" (14 characters) differs from "VK_KHR_display_swapchain" (24).
bool StringsEqual(const char* a, size_t aLength, const char* b)
{
    return strlen(b) == aLength && memcmp(a, b, aLength) == 0;
}
}

// Can be called before initialisation too; the handles are then null and the enabled lists empty.
VKContext& GetVKContext() { return s_VKContext; }

dynamic_array<core::string>& GetRequestedInstanceExtensions()
{
    // Present from the runtime initialisers on; programs that never ran them (tools, tests) get
    // the lists on first use.
    CreateRequestedExtensionLists(nullptr);
    return *s_RequestedInstanceExtensions;
}

dynamic_array<core::string>& GetRequestedDeviceExtensions()
{
    CreateRequestedExtensionLists(nullptr);
    return *s_RequestedDeviceExtensions;
}

void AddRequestedInstanceExtension(const char* name) { AddRequestedName(GetRequestedInstanceExtensions(), name); }
void AddRequestedDeviceExtension(const char* name) { AddRequestedName(GetRequestedDeviceExtensions(), name); }

// Measures the searched string once, outside the loop. The comparison is exact and case-sensitive,
// and an empty list gives false.
bool StringListContains(const dynamic_array<const char*>& list, const char* string)
{
    const size_t length = strlen(string);
    for (const char* entry : list)
        if (StringsEqual(string, length, entry))
            return true;
    return false;
}

// These three queries answer from the latest selection. DestroyVulkanContext does not clear the
// lists, so a true result does not show that a device or instance still exists.
bool IsDeviceExtensionEnabled(const char* name) { return StringListContains(s_VKContext.enabledDeviceExtensions, name); }
bool IsInstanceExtensionEnabled(const char* name) { return StringListContains(s_VKContext.enabledInstanceExtensions, name); }
bool IsLayerEnabled(const char* name) { return StringListContains(s_VKContext.enabledLayers, name); }

void AppendInstanceExtensionProperties(const char* layerName, dynamic_array<VkExtensionProperties>& available)
{
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(layerName, &count, nullptr);
    // New entries go behind those already collected: with 10 held and 4 reported, the array grows
    // to 14 and the driver writes from index 10. If the second call then fills in only 3, the last
    // resize leaves 13.
    const size_t start = available.size();
    available.resize_initialized(start + count, VkExtensionProperties{});
    vkEnumerateInstanceExtensionProperties(layerName, &count, available.data() + start);
    available.resize_initialized(start + count, VkExtensionProperties{});
}

void SelectSupportedExtensions(const dynamic_array<VkExtensionProperties>& available,
    const dynamic_array<core::string>& requested, dynamic_array<const char*>& enabled)
{
    enabled.clear();
    PrintConsole("[Vulkan init] extensions: count=%d\n", int(available.size()));
    for (const VkExtensionProperties& extension : available)
    {
        // Layers can report an extension the implicit list has too.
        if (StringListContains(enabled, extension.extensionName))
            continue;
        bool appended = false;
        // There is no early exit, but AddRequestedName keeps the requested names unique, so at
        // most one of the names added through it matches.
        for (const core::string& name : requested)
        {
            if (strcmp(name.c_str(), extension.extensionName) == 0)
            {
                // Stores the requested string's pointer, not the one in available, because the
                // callers' available arrays are locals that end with the creation call. Adding to
                // requested later may move its strings and leave this pointer dangling.
                enabled.push_back(name.c_str());
                appended = true;
            }
        }
        PrintConsole("[Vulkan init] extensions: name=%s, enabled=%d\n", extension.extensionName, appended ? 1 : 0);
    }
}

// Needs the Vulkan library loaded. It fills the context's layer and instance-extension lists but
// only returns the handle, so the caller decides whether to store it or destroy it.
VkInstance CreateVulkanInstance()
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Tovan";
    application.applicationVersion = 1;
    application.pEngineName = "Tovan";
    application.engineVersion = 1;
    // A Vulkan 1.0 implementation may refuse a higher version here with
    // VK_ERROR_INCOMPATIBLE_DRIVER.
    application.apiVersion = VK_MAKE_VERSION(1, 0, 0);

    dynamic_array<VkLayerProperties> layers(kMemGfxDevice);
    EnumerateInstanceLayers(layers);
    // Layers are settled before extensions, because each enabled layer can contribute extensions
    // of its own to the available list below.
    EnableValidationLayers(layers, s_VKContext.enabledLayers);

    dynamic_array<VkExtensionProperties> available(kMemGfxDevice);
    AppendInstanceExtensionProperties(nullptr, available);
    for (const char* layer : s_VKContext.enabledLayers)
        AppendInstanceExtensionProperties(layer, available);

    // Requested on every system without a check; the selection drops those the driver does not
    // report, so a missing one does not make instance creation fail.
    AddRequestedInstanceExtension("VK_KHR_surface");
    AddRequestedInstanceExtension("VK_KHR_display");
    AddRequestedInstanceExtension("VK_KHR_xlib_surface");
    SelectSupportedExtensions(available, GetRequestedInstanceExtensions(), s_VKContext.enabledInstanceExtensions);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = uint32_t(s_VKContext.enabledLayers.size());
    info.ppEnabledLayerNames = DataOrNull(s_VKContext.enabledLayers);
    info.enabledExtensionCount = uint32_t(s_VKContext.enabledInstanceExtensions.size());
    info.ppEnabledExtensionNames = DataOrNull(s_VKContext.enabledInstanceExtensions);
    VkInstance instance = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateInstance(&info, nullptr, &instance)) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return instance;
}

// Writes straight into the context as it goes. After a false result the adapter and queue family
// may already be set, which is why InitializeVulkanContext then calls DestroyVulkanContext.
bool CreateVulkanDevice(VkInstance instance)
{
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    dynamic_array<VkPhysicalDevice> adapters(count, VkPhysicalDevice(VK_NULL_HANDLE), kMemGfxDevice);
    if (count != 0)
        vkEnumeratePhysicalDevices(instance, &count, adapters.data());
    // Tested after the second call because that call can lower count.
    if (count == 0 || adapters.empty())
        return false;
    s_VKContext.physicalDevice = adapters[0];

    s_VKContext.queueFamilyIndex = FirstGraphicsQueueFamily(s_VKContext.physicalDevice);
    // Must come before the conversion below, where -1 would become family 4294967295.
    if (s_VKContext.queueFamilyIndex < 0)
        return false;
    // Priorities rank a device's queues against each other; with a single queue the value has
    // nothing to compete with. The variable must live until vkCreateDevice returns, as the queue
    // info points at it.
    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queue = {};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = uint32_t(s_VKContext.queueFamilyIndex);
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;

    VkPhysicalDeviceFeatures supported = {};
    vkGetPhysicalDeviceFeatures(s_VKContext.physicalDevice, &supported);
    // Kept in the context as well as passed to vkCreateDevice, so later code can check what was
    // really turned on, not just what the adapter offers.
    CopyEnabledFeatures(supported, s_VKContext.enabledFeatures);

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(s_VKContext.physicalDevice, nullptr, &extensionCount, nullptr);
    dynamic_array<VkExtensionProperties> available(extensionCount, VkExtensionProperties{}, kMemGfxDevice);
    vkEnumerateDeviceExtensionProperties(s_VKContext.physicalDevice, nullptr, &extensionCount, available.data());
    available.resize_initialized(extensionCount, VkExtensionProperties{});
    // VK_KHR_swapchain depends on the instance extension VK_KHR_surface, which
    // CreateVulkanInstance requests. If either name here is unavailable the device is still
    // created without it, so users should ask IsDeviceExtensionEnabled.
    AddRequestedDeviceExtension("VK_KHR_swapchain");
    AddRequestedDeviceExtension("VK_KHR_sampler_mirror_clamp_to_edge");
    SelectSupportedExtensions(available, GetRequestedDeviceExtensions(), s_VKContext.enabledDeviceExtensions);

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledLayerCount = uint32_t(s_VKContext.enabledLayers.size());
    info.ppEnabledLayerNames = DataOrNull(s_VKContext.enabledLayers);
    info.enabledExtensionCount = uint32_t(s_VKContext.enabledDeviceExtensions.size());
    info.ppEnabledExtensionNames = DataOrNull(s_VKContext.enabledDeviceExtensions);
    info.pEnabledFeatures = &s_VKContext.enabledFeatures;
    s_VKContext.device = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateDevice(s_VKContext.physicalDevice, &info, nullptr, &s_VKContext.device)) != VK_SUCCESS)
    {
        // A failed vkCreateDevice need not leave the handle null, and DestroyVulkanContext
        // destroys any device handle that is not null.
        s_VKContext.device = VK_NULL_HANDLE;
        return false;
    }
    // Index 0 is the only valid one, since a single queue was requested from this family.
    vkGetDeviceQueue(s_VKContext.device, uint32_t(s_VKContext.queueFamilyIndex), 0, &s_VKContext.graphicsQueue);
    s_VKContext.presentQueue = s_VKContext.graphicsQueue;
    return true;
}

int32_t DetectVulkan()
{
    if (!LoadVulkanLibrary())
    {
        PrintConsole("Vulkan detection: %d\n", 0);
        return 0;
    }
    // The probe builds the instance as the context does, into its own handle; the enabled-name
    // lists it leaves are rebuilt by the context's own creation.
    VkInstance instance = CreateVulkanInstance();
    int32_t result = 0;
    if (instance != VK_NULL_HANDLE)
    {
        uint32_t count = 0;
        // A null array asks for the number of adapters only. None of them is opened, so a result
        // of 2 does not promise that device creation will succeed.
        if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count >= 1)
            result = 2;
    }
    vkDestroyInstance(instance, nullptr);
    PrintConsole("Vulkan detection: %d\n", result);
    return result;
}

// Stores new handles over the old ones, so a live context must go through DestroyVulkanContext
// before this is called again.
VKContext* InitializeVulkanContext()
{
    if (!LoadVulkanLibrary())
        return nullptr;
    s_VKContext.instance = CreateVulkanInstance();
    if (s_VKContext.instance == VK_NULL_HANDLE)
        return nullptr;
    LoadVulkanInstanceFunctions(s_VKContext.instance);
    if (!CreateVulkanDevice(s_VKContext.instance))
    {
        // Also correct when no device was made: the null device is skipped and the instance is
        // still destroyed.
        DestroyVulkanContext();
        return nullptr;
    }
    // Comes last because it needs the adapter that CreateVulkanDevice chose.
    QueryVkFormatProperties(s_VKContext.physicalDevice);
    return &s_VKContext;
}

// The device goes before the instance that it was created from, as Vulkan requires. Nothing here
// waits for the GPU, so submitted work must have finished before the call. Queues belong to the
// device and are only reset to null. Since the handles end up null, a second call does nothing.
void DestroyVulkanContext()
{
    if (s_VKContext.device != VK_NULL_HANDLE)
        vkDestroyDevice(s_VKContext.device, nullptr);
    if (s_VKContext.instance != VK_NULL_HANDLE)
        vkDestroyInstance(s_VKContext.instance, nullptr);
    s_VKContext.device = VK_NULL_HANDLE;
    s_VKContext.instance = VK_NULL_HANDLE;
    s_VKContext.physicalDevice = VK_NULL_HANDLE;
    s_VKContext.graphicsQueue = VK_NULL_HANDLE;
    s_VKContext.presentQueue = VK_NULL_HANDLE;
}
