#pragma once
// A spatializer extension property stored with a source or a listener: which extension it is for,
// which of its properties, and the value. Names are interned property-name ids; the stored shape
// of an id is a "string" node whose one child is "id". Scripts read and clear these values but
// never add any.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct PropertyName
{
    int32_t id = 0;

    DECLARE_SERIALIZE_NO_PPTR(string)
};

struct ExtensionPropertyValue
{
    PropertyName extensionName;
    PropertyName propertyName;
    float propertyValue = 0.0f;

    DECLARE_SERIALIZE_NO_PPTR(ExtensionPropertyValue)
};

typedef dynamic_array<ExtensionPropertyValue> ExtensionPropertyValues;

// The queries that sources and listeners answer alike, over the values in stored order.
namespace extension_properties
{
int CountForExtension(const ExtensionPropertyValues& values, int32_t extensionName);
// 0 (0.0 for the value) for an index outside [0, count).
int32_t ReadExtensionName(const ExtensionPropertyValues& values, int index);
int32_t ReadPropertyName(const ExtensionPropertyValues& values, int index);
float ReadPropertyValue(const ExtensionPropertyValues& values, int index);
// The first value with both names; false, and `value` untouched, without one.
bool ReadProperty(const ExtensionPropertyValues& values, int32_t extensionName, int32_t propertyName, float* value);
// Walks from the last value to the first; each match is overwritten by the current last value,
// so the order of the remaining values changes. The storage is kept.
void Clear(ExtensionPropertyValues& values, int32_t extensionName);
} // namespace extension_properties

template<class TransferFunction>
void PropertyName::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    transfer.Align();
}

template<class TransferFunction>
void ExtensionPropertyValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(extensionName);
    TRANSFER(propertyName);
    TRANSFER(propertyValue);
}
