/* A native VR provider as a game would ship one, written in C against the provider records: when
 * the engine loads it, it fetches the VR interface by its identifier and registers "TestHMD". */
#include <string.h>
#include "Modules/VR/TovanVRDeviceRecords.h"

/* The engine's plug-in interface registry, in its slot order. */
typedef struct PluginRegistry
{
    void* (*getInterfaceByGuid)(const void* guid);
    void (*registerInterfaceByGuid)(const void* guid, void* pointer);
    void* (*getInterfaceByGuidHalves)(uint64_t high, uint64_t low);
    void (*registerInterfaceByGuidHalves)(uint64_t high, uint64_t low, void* pointer);
} PluginRegistry;

static int s_Initializations = 0;

static bool TestHMDPresent(void)
{
    return true;
}

static bool TestHMDInitialize(VRDeviceCallbacks* callbacks, bool enable)
{
    (void)enable;
    ++s_Initializations;
    strncpy(callbacks->modelName, "Test HMD", sizeof(callbacks->modelName));
    callbacks->refreshRate = 90.0f;
    return true;
}

__attribute__((visibility("default"))) void TovanPluginLoad(PluginRegistry* registry)
{
    TovanVRInterface* vr = (TovanVRInterface*)registry->getInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW);
    TovanVRDeviceDefinition definition;
    if (vr == NULL)
        return;
    memset(&definition, 0, sizeof(definition));
    strncpy(definition.deviceName, "TestHMD", sizeof(definition.deviceName));
    strncpy(definition.deviceModel, "Test HMD", sizeof(definition.deviceModel));
    definition.isHeadMounted = true;
    definition.initializeDevice = &TestHMDInitialize;
    definition.isDevicePresent = &TestHMDPresent;
    vr->registerDevice(definition);
}

__attribute__((visibility("default"))) int TestVRProviderInitializations(void)
{
    return s_Initializations;
}
