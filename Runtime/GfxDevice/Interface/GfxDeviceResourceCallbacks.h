#pragma once
// What users of device objects (states, buffers they keep) hear of a device's life: the creation
// array runs once a device becomes the process's device (SetGfxDevice), before its first frame;
// the release array runs before that device stops being it (replaced, cleared or destroyed), while
// it is still current, so that nothing keeps objects of a device that no longer exists.
#include "Runtime/Core/Callbacks/CallbackArray.h"

typedef CallbackArray<> GfxDeviceResourceCallbacks;
GfxDeviceResourceCallbacks& GetGfxDeviceResourceCreationCallbacks();
GfxDeviceResourceCallbacks& GetGfxDeviceResourceReleaseCallbacks();
