/*
 * Moves a float into or out of the raw bytes of a managed object. The binding holds a type code
 * and a byte offset, the caller passes the object's data pointer at each access, and the accessors
 * pick width and conversion from the code before going through the byte-copy helpers. The pointer
 * must lead to a live object whose member at that offset has the coded type.
 */
#include "Runtime/Director/ScriptingFieldBinding.h"
#include <cstring>

namespace
{
// Managed members need not be aligned for their type: copy bytes rather than dereference.
template<class T>
void Store(void* objectData, int32_t offset, T value)
{
    memcpy(static_cast<uint8_t*>(objectData) + offset, &value, sizeof(T));
}

template<class T>
T Load(const void* objectData, int32_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(objectData) + offset, sizeof(T));
    return value;
}

// Compared strictly: 0.001f itself stores 0, 0.002f stores 1.
const float kBooleanThreshold = 0.001f;
}

void ScriptingFieldBinding::SetFloatValue(void* objectData, float value) const
{
    switch (elementType)
    {
    case kScriptingElementTypeFloat:
        Store<float>(objectData, offset, value);
        break;
    case kScriptingElementTypeDouble:
        Store<double>(objectData, offset, double(value));
        break;
    case kScriptingElementTypeBoolean:
        // Comparisons with NaN are false, so NaN stores 0.
        Store<uint8_t>(objectData, offset, (value > kBooleanThreshold || value < -kBooleanThreshold) ? 1 : 0);
        break;
    default:
        break;
    }
}

float ScriptingFieldBinding::GetFloatValue(const void* objectData) const
{
    switch (elementType)
    {
    case kScriptingElementTypeFloat:
        return Load<float>(objectData, offset);
    case kScriptingElementTypeDouble:
        return float(Load<double>(objectData, offset));
    case kScriptingElementTypeBoolean:
        return Load<uint8_t>(objectData, offset) != 0 ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}
