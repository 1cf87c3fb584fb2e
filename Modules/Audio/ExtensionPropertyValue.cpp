/*
 * Answers queries by linear scan over a plain array of name and value entries, and gives zero for
 * an index out of range.
 */
#include "Modules/Audio/ExtensionPropertyValue.h"

namespace extension_properties
{
namespace
{
bool InRange(const ExtensionPropertyValues& values, int index)
{
    return index >= 0 && size_t(index) < values.size();
}
} // namespace

int CountForExtension(const ExtensionPropertyValues& values, int32_t extensionName)
{
    int count = 0;
    for (const ExtensionPropertyValue& v : values)
        count += v.extensionName.id == extensionName ? 1 : 0;
    return count;
}

int32_t ReadExtensionName(const ExtensionPropertyValues& values, int index)
{
    return InRange(values, index) ? values[index].extensionName.id : 0;
}

int32_t ReadPropertyName(const ExtensionPropertyValues& values, int index)
{
    return InRange(values, index) ? values[index].propertyName.id : 0;
}

float ReadPropertyValue(const ExtensionPropertyValues& values, int index)
{
    return InRange(values, index) ? values[index].propertyValue : 0.0f;
}

// Duplicates are possible in the array, and the earliest one wins.
bool ReadProperty(const ExtensionPropertyValues& values, int32_t extensionName, int32_t propertyName, float* value)
{
    for (const ExtensionPropertyValue& v : values)
        if (v.extensionName.id == extensionName && v.propertyName.id == propertyName)
        {
            *value = v.propertyValue;
            return true;
        }
    return false;
}

void Clear(ExtensionPropertyValues& values, int32_t extensionName)
{
    // Going backwards, the entry moved into the gap comes from a higher index and was already
    // tested, so none is missed. Clearing A from A, B, A, C gives A, B, C and then C, B.
    for (size_t i = values.size(); i-- > 0;)
        if (values[i].extensionName.id == extensionName)
            values.erase_swap_back(values.begin() + i);
}
} // namespace extension_properties
