#pragma once
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

// How an object is produced: normally; by a loading thread (it stays out of the id map until
// the main thread integrates it); or by a caller that already holds the object mutex.
enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,
    kCreateObjectFromNonMainThread = 1,
    kCreateObjectDefaultNoLock = 2,
};

// The load mode passed to AwakeFromLoad. The values are bit flags so they can be combined.
enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

// Bits of the destroy-guard word.
enum DestroyGuardFlags : uint32_t
{
    kDestroyGuardPhysicsOrAnimationCallback = 1,
    kDestroyGuardAwakeFromLoad = 4,
};
