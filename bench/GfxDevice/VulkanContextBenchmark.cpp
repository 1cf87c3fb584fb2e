// Creating the Vulkan context on lavapipe, with its capabilities and format tables, against a raw
// program that reads the available extensions, creates the same instance and device (same
// extensions and features) and queries the same format properties; and the format-table fill
// alone, per format.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Format 0 is VK_FORMAT_UNDEFINED and is not queried, hence one less than the table's count. The
// raw loop runs from 1 up to and including this number.
const int32_t kQueriedFormats = kVKFormatInfoCount - 1;

// What the context enabled, copied once so the raw program asks for exactly the same.
std::vector<std::string> s_InstanceExtensions, s_DeviceExtensions;
VkPhysicalDeviceFeatures s_Features;

// The result borrows the strings' storage, so the vector passed in must outlive it and stay
// unchanged while the pointers are used.
std::vector<const char*> Pointers(const std::vector<std::string>& names)
{
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    return pointers;
}

// Builds a context once, copies its choices and destroys it again. It appends to the lists, so a
// second call would list each extension twice. It must succeed before the benchmarks run, since
// the raw program reads these lists and features.
bool RecordContextChoices()
{
    VKContext* context = InitializeVulkanContext();
    if (context == nullptr)
        return false;
    for (const char* name : context->enabledInstanceExtensions)
        s_InstanceExtensions.push_back(name);
    for (const char* name : context->enabledDeviceExtensions)
        s_DeviceExtensions.push_back(name);
    s_Features = context->enabledFeatures;
    // The names and features are copied by value above, so nothing recorded depends on the context
    // once it is gone.
    DestroyVulkanContext();
    return true;
}

// One iteration covers the whole life of a context: creation, the capability fill and destruction.
// The raw benchmark also destroys what it makes inside the loop, so teardown counts on both sides.
void BM_VulkanContextCreation(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Drops the format properties kept from the previous iteration, so that each iteration
        // pays for querying them again.
        ResetVkFormatPropertiesForTests();
        VKContext* context = InitializeVulkanContext();
        if (context == nullptr)
        {
            state.SkipWithError("no Vulkan context");
            return;
        }
        GraphicsCaps caps;
        FillVulkanGraphicsCaps(caps, *context);
        benchmark::DoNotOptimize(caps.shaderCaps);
        DestroyVulkanContext();
    }
}
BENCHMARK(BM_VulkanContextCreation)->Unit(benchmark::kMillisecond);

void BM_RawVulkanContextCreation(benchmark::State& state)
{
    // The pointer arrays are built once, before timing starts, so the loop measures Vulkan calls
    // rather than this conversion.
    const std::vector<const char*> instanceExtensions = Pointers(s_InstanceExtensions), deviceExtensions = Pointers(s_DeviceExtensions);
    for (auto _ : state)
    {
        // A program asking for optional extensions reads which exist first, as the context does.
        uint32_t available = 0;
        // The first call, with no array, only returns the count; the second fills an array of that
        // size. The contents are not consulted, because the extensions to enable were recorded
        // earlier; only the cost of reading them matters.
        vkEnumerateInstanceExtensionProperties(nullptr, &available, nullptr);
        std::vector<VkExtensionProperties> instanceAvailable(available);
        vkEnumerateInstanceExtensionProperties(nullptr, &available, instanceAvailable.data());
        VkApplicationInfo application = {VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, "Raw", 1, "Raw", 1, VK_MAKE_VERSION(1, 0, 0)};
        VkInstanceCreateInfo instanceInfo = {};
        instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instanceInfo.pApplicationInfo = &application;
        instanceInfo.enabledExtensionCount = uint32_t(instanceExtensions.size());
        instanceInfo.ppEnabledExtensionNames = instanceExtensions.data();
        VkInstance instance = VK_NULL_HANDLE;
        vkCreateInstance(&instanceInfo, nullptr, &instance);
        // Going in as 1, the count lets the call write at most one handle, so the first physical
        // device listed is the one used.
        uint32_t count = 1;
        VkPhysicalDevice adapter = VK_NULL_HANDLE;
        vkEnumeratePhysicalDevices(instance, &count, &adapter);
        vkEnumerateDeviceExtensionProperties(adapter, nullptr, &available, nullptr);
        std::vector<VkExtensionProperties> deviceAvailable(available);
        vkEnumerateDeviceExtensionProperties(adapter, nullptr, &available, deviceAvailable.data());
        const float priority = 0.0f;
        // Asks for a single queue from family 0. The structure keeps a pointer to priority, which
        // must stay alive until vkCreateDevice returns.
        VkDeviceQueueCreateInfo queue = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
        VkDeviceCreateInfo deviceInfo = {};
        deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queue;
        deviceInfo.enabledExtensionCount = uint32_t(deviceExtensions.size());
        deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
        deviceInfo.pEnabledFeatures = &s_Features;
        VkDevice device = VK_NULL_HANDLE;
        vkCreateDevice(adapter, &deviceInfo, nullptr, &device);
        for (int32_t format = 1; format <= kQueriedFormats; ++format)
        {
            VkFormatProperties properties;
            vkGetPhysicalDeviceFormatProperties(adapter, VkFormat(format), &properties);
            benchmark::DoNotOptimize(properties);
        }
        // Vulkan requires a device to be destroyed before the instance it came from.
        vkDestroyDevice(device, nullptr);
        vkDestroyInstance(instance, nullptr);
    }
}
BENCHMARK(BM_RawVulkanContextCreation)->Unit(benchmark::kMillisecond);

void BM_VulkanFormatTableFill(benchmark::State& state)
{
    // The context is created outside the timed loop, as only its physical device is needed for the
    // queries.
    VKContext* context = InitializeVulkanContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan context");
        return;
    }
    for (auto _ : state)
    {
        // Without the reset, later iterations could find the table already filled and measure no
        // queries.
        ResetVkFormatPropertiesForTests();
        QueryVkFormatProperties(context->physicalDevice);
    }
    // The counter is multiplied by the iterations, divided by the time and then inverted, which
    // gives seconds per format. With 100 formats and 50 microseconds per fill it would show 500
    // nanoseconds.
    state.counters["per_format"] = benchmark::Counter(kQueriedFormats, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DestroyVulkanContext();
}
BENCHMARK(BM_VulkanFormatTableFill)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The driver choice has to precede the first context, which RecordContextChoices creates. If
    // lavapipe cannot be used, the program ends with status 0, so that does not count as a failed
    // run.
    if (!UseLavapipeForBenchmarks())
        return 0;
    if (!RecordContextChoices())
    {
        printf("no Vulkan context on lavapipe: nothing to measure\n");
        return 0;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered functions. At a limit of 1.2, a raw creation of 10 ms
    // allows the context 12 ms.
    reporter.TimeRatio("BM_VulkanContextCreation", "BM_RawVulkanContextCreation", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
