/* The provider records as a C99 compiler lays them out: every checked offset fails the build when
 * it moves, and the engine's test compares the sizes this file reports with its own. */
#include <stddef.h>
#include "Modules/VR/TovanVRDeviceRecords.h"

#define LAYOUT_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

LAYOUT_CHECK(definitionSize, sizeof(TovanVRDeviceDefinition) == 832);
LAYOUT_CHECK(definitionHeadMounted, offsetof(TovanVRDeviceDefinition, isHeadMounted) == 780);
LAYOUT_CHECK(definitionInitialize, offsetof(TovanVRDeviceDefinition, initializeDevice) == 792);
LAYOUT_CHECK(definitionAudioInput, offsetof(TovanVRDeviceDefinition, getAudioInputDriver) == 824);
LAYOUT_CHECK(callbacksSize, sizeof(VRDeviceCallbacks) == 520);
LAYOUT_CHECK(callbacksDescription, offsetof(VRDeviceCallbacks, eyeTextureDescription) == 112);
LAYOUT_CHECK(callbacksCannotUnload, offsetof(VRDeviceCallbacks, cannotUnload) == 190);
LAYOUT_CHECK(callbacksStats, offsetof(VRDeviceCallbacks, stats) == 192);
LAYOUT_CHECK(callbacksOnEvent, offsetof(VRDeviceCallbacks, onEvent) == 232);
LAYOUT_CHECK(callbacksActionHook, offsetof(VRDeviceCallbacks, actionHook) == 512);
LAYOUT_CHECK(trackedSize, sizeof(TovanVRTrackedObjectInfo) == 160);
LAYOUT_CHECK(trackedIsTracked, offsetof(TovanVRTrackedObjectInfo, isTracked) == 156);

/* Sizes and offsets as C sees them, in the order the engine's test lists them. */
size_t VRRecordsLayoutFromC(size_t index)
{
    const size_t values[] = {
        sizeof(TovanVRDeviceDefinition),
        offsetof(TovanVRDeviceDefinition, isHeadMounted),
        offsetof(TovanVRDeviceDefinition, initializeDevice),
        offsetof(TovanVRDeviceDefinition, getAudioInputDriver),
        sizeof(VRDeviceCallbacks),
        offsetof(VRDeviceCallbacks, eyeTextureDescription),
        offsetof(VRDeviceCallbacks, cannotUnload),
        offsetof(VRDeviceCallbacks, stats),
        offsetof(VRDeviceCallbacks, onEvent),
        offsetof(VRDeviceCallbacks, actionHook),
        sizeof(TovanVRTrackedObjectInfo),
        offsetof(TovanVRTrackedObjectInfo, isTracked),
    };
    return index < sizeof(values) / sizeof(values[0]) ? values[index] : 0;
}
