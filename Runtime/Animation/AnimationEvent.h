#pragma once
// A call that a clip makes at a point of its timeline: the method named by functionName on the
// animated object, with one parameter of the kind its signature asks for.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    static constexpr uint64_t kMinStoredSize = 32;
    DECLARE_SERIALIZE(AnimationEvent)
};
