#pragma once
// The managers reached by reference through their slots. A slot can still be empty when a
// manager is asked for (before the data that holds it was loaded, or in a program without it);
// a null reference there would crash far from the cause. Such a request logs one error that
// names the manager, and is answered with a manager of its class's own defaults, made once on
// first need and kept for the whole process (outside the object registry).
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ObjectDefines.h"

template<class T>
T& UnloadedManagerDefaults(MemLabelIdentifier label)
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* made = [label] {
        T* manager = new (storage) T(label, kCreateObjectDefault);
        manager->SmartReset();
        return manager;
    }();
    return *made;
}

// `manager` when there is one; otherwise logs `message` and answers the defaults.
template<class T>
T& ManagerOrDefaults(T* manager, const char* message, MemLabelIdentifier label = kMemManager)
{
    if (manager != nullptr)
        return *manager;
    ErrorString(message);
    return UnloadedManagerDefaults<T>(label);
}
