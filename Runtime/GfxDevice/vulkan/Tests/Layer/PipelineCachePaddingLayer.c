// A Vulkan layer for tests: it makes a driver whose pipeline cache data is its header alone look
// like one that keeps data. vkGetPipelineCacheData answers the driver's bytes followed by a fixed
// block of padding; vkCreatePipelineCache hands the driver only the header of the data it is
// given, so the driver never sees bytes it did not write. The device's own cache save and load
// then run end to end on such a driver.
//
// Enabled through the loader's environment (VK_LAYER_PATH naming the folder of its manifest,
// VK_INSTANCE_LAYERS naming "VK_LAYER_TOVAN_pipeline_cache_padding"); one instance and its devices
// at a time, as a player run makes them.
#include <string.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#define PADDING_BYTES 96u
#define MAX_DEVICES 8

// Set when an instance is created and used to pass on every instance-level lookup this layer
// doesn't answer itself.
static PFN_vkGetInstanceProcAddr s_NextInstanceProcAddr;
static VkInstance s_Instance;

// One slot per live device. The next layer's functions are looked up once at device creation, so
// the intercepted calls go straight down the chain.
typedef struct DeviceEntry
{
    // A null handle marks a free slot, which is also how the zeroed static table starts out.
    VkDevice device;
    PFN_vkGetDeviceProcAddr nextDeviceProcAddr;
    PFN_vkGetPipelineCacheData nextGetPipelineCacheData;
    PFN_vkCreatePipelineCache nextCreatePipelineCache;
    PFN_vkDestroyDevice nextDestroyDevice;
} DeviceEntry;
static DeviceEntry s_Devices[MAX_DEVICES];

static DeviceEntry* FindDevice(VkDevice device)
{
    // The null test keeps a null handle from matching a free slot, whose function pointers are
    // null.
    for (unsigned i = 0; i < MAX_DEVICES; ++i)
        if (s_Devices[i].device == device && device != VK_NULL_HANDLE)
            return &s_Devices[i];
    return NULL;
}

// Depends on the index alone, so reading an unchanged cache twice gives the same padding. Index 0
// gives 0xA5 and index 1 gives 0xA2.
static unsigned char PaddingByte(size_t index) { return (unsigned char)(0xA5u ^ (index * 7u)); }

// Follows Vulkan's two-call pattern: with no data pointer it answers the padded size, otherwise it
// fills what fits and reports the bytes written. With 32 driver bytes the size answered is 128.
static VKAPI_ATTR VkResult VKAPI_CALL PaddingGetPipelineCacheData(VkDevice device, VkPipelineCache cache, size_t* size, void* data)
{
    DeviceEntry* entry = FindDevice(device);
    if (entry == NULL || size == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    // Asked for on both kinds of call, because the padding's place in the buffer depends on the
    // driver's full size.
    size_t driverSize = 0;
    VkResult result = entry->nextGetPipelineCacheData(device, cache, &driverSize, NULL);
    if (result != VK_SUCCESS)
        return result;
    const size_t total = driverSize + PADDING_BYTES;
    if (data == NULL)
    {
        *size = total;
        return VK_SUCCESS;
    }
    // As much as fits: the driver's part first, then the padding.
    size_t driverPart = *size < driverSize ? *size : driverSize;
    result = entry->nextGetPipelineCacheData(device, cache, &driverPart, data);
    if (result != VK_SUCCESS && result != VK_INCOMPLETE)
        return result;
    // The driver's part didn't fit whole. Padding may only follow complete driver data, so none is
    // added and the caller learns of the shortfall.
    if (driverPart < driverSize)
    {
        *size = driverPart;
        return VK_INCOMPLETE;
    }
    // Can't go below zero: getting here means the driver's part was complete, so *size is at least
    // driverSize.
    const size_t room = *size - driverSize;
    // For 32 driver bytes and a buffer of 100, the room is 68: 68 padding bytes are written, *size
    // stays 100 and the result is VK_INCOMPLETE.
    const size_t padding = room < PADDING_BYTES ? room : PADDING_BYTES;
    unsigned char* out = (unsigned char*)data + driverSize;
    for (size_t i = 0; i < padding; ++i)
        out[i] = PaddingByte(i);
    *size = driverSize + padding;
    return padding < PADDING_BYTES ? VK_INCOMPLETE : VK_SUCCESS;
}

// Undoes the padding on the way in: saved data of 128 bytes with a 32-byte header reaches the
// driver as 32 bytes. This holds only for drivers whose data is the header alone, since anything a
// driver wrote after it would be cut off as well.
static VKAPI_ATTR VkResult VKAPI_CALL PaddingCreatePipelineCache(VkDevice device, const VkPipelineCacheCreateInfo* info, const VkAllocationCallbacks* allocator,
    VkPipelineCache* cache)
{
    DeviceEntry* entry = FindDevice(device);
    if (entry == NULL || info == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    // The caller's structure is const, so the size is changed in a copy; the data pointer is still
    // the caller's.
    VkPipelineCacheCreateInfo forDriver = *info;
    // The header's first word is its own length; anything after it is ours, or nothing the
    // driver could have written.
    if (forDriver.pInitialData != NULL && forDriver.initialDataSize >= 4)
    {
        unsigned headerLength = 0;
        memcpy(&headerLength, forDriver.pInitialData, 4);
        // A header claiming more than was given is passed on uncut, since raising the size would
        // make the driver read past the data.
        if (headerLength <= forDriver.initialDataSize)
            forDriver.initialDataSize = headerLength;
    }
    else
    {
        // Fewer than four bytes can't hold the length word, so the driver is asked for an empty
        // cache.
        forDriver.initialDataSize = 0;
        forDriver.pInitialData = NULL;
    }
    return entry->nextCreatePipelineCache(device, &forDriver, allocator, cache);
}

static VKAPI_ATTR void VKAPI_CALL PaddingDestroyDevice(VkDevice device, const VkAllocationCallbacks* allocator)
{
    DeviceEntry* entry = FindDevice(device);
    if (entry == NULL)
        return;
    // Taken out before the slot is wiped. The slot is freed before the device goes, so a new
    // device that gets the same handle can't meet a stale entry.
    PFN_vkDestroyDevice destroy = entry->nextDestroyDevice;
    memset(entry, 0, sizeof(*entry));
    destroy(device, allocator);
}

static VKAPI_ATTR VkResult VKAPI_CALL PaddingCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    // The loader passes its link to the next layer in the pNext chain, among other structures, so
    // both the type and the function field have to match.
    VkLayerInstanceCreateInfo* chain = (VkLayerInstanceCreateInfo*)info->pNext;
    while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && chain->function == VK_LAYER_LINK_INFO))
        chain = (VkLayerInstanceCreateInfo*)chain->pNext;
    if (chain == NULL || chain->u.pLayerInfo == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr next = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // Moves the link on for the layer below, which searches the same chain. It has to happen
    // before the create call, and after this layer has read its own entry.
    chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
    // A null instance is right here: vkCreateInstance is a global command, looked up before any
    // instance exists.
    PFN_vkCreateInstance create = (PFN_vkCreateInstance)next(VK_NULL_HANDLE, "vkCreateInstance");
    if (create == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult result = create(info, allocator, instance);
    // Recorded only on success, so a failed creation leaves the stored state alone.
    if (result == VK_SUCCESS)
    {
        s_NextInstanceProcAddr = next;
        s_Instance = *instance;
    }
    return result;
}

static VKAPI_ATTR void VKAPI_CALL PaddingDestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator)
{
    // Looked up while the instance still exists, as its handle is needed for the lookup.
    PFN_vkDestroyInstance destroy = (PFN_vkDestroyInstance)s_NextInstanceProcAddr(instance, "vkDestroyInstance");
    if (instance == s_Instance)
        s_Instance = VK_NULL_HANDLE;
    if (destroy != NULL)
        destroy(instance, allocator);
}

static VKAPI_ATTR VkResult VKAPI_CALL PaddingCreateDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info, const VkAllocationCallbacks* allocator,
    VkDevice* device)
{
    VkLayerDeviceCreateInfo* chain = (VkLayerDeviceCreateInfo*)info->pNext;
    while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && chain->function == VK_LAYER_LINK_INFO))
        chain = (VkLayerDeviceCreateInfo*)chain->pNext;
    if (chain == NULL || chain->u.pLayerInfo == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr nextInstance = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    PFN_vkGetDeviceProcAddr nextDevice = chain->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    DeviceEntry* entry = NULL;
    // A slot is found before the device is made, so a full table fails early instead of leaving a
    // live device that the layer can't look up. The loop condition stops at the first free slot.
    for (unsigned i = 0; i < MAX_DEVICES && entry == NULL; ++i)
        if (s_Devices[i].device == VK_NULL_HANDLE)
            entry = &s_Devices[i];
    if (entry == NULL)
        return VK_ERROR_TOO_MANY_OBJECTS;
    chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
    // Uses the instance remembered by PaddingCreateInstance, because this call is given only a
    // physical device.
    PFN_vkCreateDevice create = (PFN_vkCreateDevice)nextInstance(s_Instance, "vkCreateDevice");
    if (create == NULL)
        return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult result = create(physical, info, allocator, device);
    // The slot found above still has a null handle at this point, so returning here leaves it
    // free.
    if (result != VK_SUCCESS)
        return result;
    entry->device = *device;
    entry->nextDeviceProcAddr = nextDevice;
    // These come from the next layer's lookup, not this one's, which would return the padding
    // functions and make them call themselves.
    entry->nextGetPipelineCacheData = (PFN_vkGetPipelineCacheData)nextDevice(*device, "vkGetPipelineCacheData");
    entry->nextCreatePipelineCache = (PFN_vkCreatePipelineCache)nextDevice(*device, "vkCreatePipelineCache");
    entry->nextDestroyDevice = (PFN_vkDestroyDevice)nextDevice(*device, "vkDestroyDevice");
    return VK_SUCCESS;
}

// Shared by both lookups below, so the device functions are intercepted whichever way an
// application asks. NULL means the name is to be passed on.
static PFN_vkVoidFunction OwnDeviceFunction(const char* name)
{
    if (strcmp(name, "vkGetPipelineCacheData") == 0)
        return (PFN_vkVoidFunction)PaddingGetPipelineCacheData;
    if (strcmp(name, "vkCreatePipelineCache") == 0)
        return (PFN_vkVoidFunction)PaddingCreatePipelineCache;
    if (strcmp(name, "vkDestroyDevice") == 0)
        return (PFN_vkVoidFunction)PaddingDestroyDevice;
    return NULL;
}

// Declared ahead because the instance lookup hands out its address before the definition.
static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PaddingGetDeviceProcAddr(VkDevice device, const char* name);

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PaddingGetInstanceProcAddr(VkInstance instance, const char* name)
{
    if (strcmp(name, "vkGetInstanceProcAddr") == 0)
        return (PFN_vkVoidFunction)PaddingGetInstanceProcAddr;
    if (strcmp(name, "vkGetDeviceProcAddr") == 0)
        return (PFN_vkVoidFunction)PaddingGetDeviceProcAddr;
    if (strcmp(name, "vkCreateInstance") == 0)
        return (PFN_vkVoidFunction)PaddingCreateInstance;
    if (strcmp(name, "vkDestroyInstance") == 0)
        return (PFN_vkVoidFunction)PaddingDestroyInstance;
    if (strcmp(name, "vkCreateDevice") == 0)
        return (PFN_vkVoidFunction)PaddingCreateDevice;
    PFN_vkVoidFunction own = OwnDeviceFunction(name);
    if (own != NULL)
        return own;
    // Before the first instance is created there is nothing to forward to, so names not handled
    // above give NULL.
    return s_NextInstanceProcAddr != NULL ? s_NextInstanceProcAddr(instance, name) : NULL;
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PaddingGetDeviceProcAddr(VkDevice device, const char* name)
{
    if (strcmp(name, "vkGetDeviceProcAddr") == 0)
        return (PFN_vkVoidFunction)PaddingGetDeviceProcAddr;
    PFN_vkVoidFunction own = OwnDeviceFunction(name);
    if (own != NULL)
        return own;
    // Names not intercepted go to the layer below this particular device; a device not in the
    // table gets NULL.
    DeviceEntry* entry = FindDevice(device);
    return entry != NULL ? entry->nextDeviceProcAddr(device, name) : NULL;
}

// The loader finds this function by its exported name and gets the layer's two lookup functions
// from it, so renaming it would stop the layer from loading this way.
VKAPI_ATTR VkResult VKAPI_CALL vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* version)
{
    if (version == NULL || version->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT || version->loaderLayerInterfaceVersion < 2)
        return VK_ERROR_INITIALIZATION_FAILED;
    // The loader passes in the highest version it supports and reads back the one to use, so a
    // newer loader is brought down to 2.
    version->loaderLayerInterfaceVersion = 2;
    version->pfnGetInstanceProcAddr = PaddingGetInstanceProcAddr;
    version->pfnGetDeviceProcAddr = PaddingGetDeviceProcAddr;
    // NULL tells the loader that the layer has no physical-device functions of its own.
    version->pfnGetPhysicalDeviceProcAddr = NULL;
    return VK_SUCCESS;
}
