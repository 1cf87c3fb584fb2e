#pragma once
// The tag manager's stored form (version 2) written by hand, for tests that give the project tags,
// layers or sorting layers by reading this form into the manager.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"

namespace storedtags
{
class StoredTagManager : public Object
{
    DECLARE_OBJECT_CLASS(StoredTagManager, Object)
public:
    using Super::Super;
    dynamic_array<core::string> tags;
    dynamic_array<core::string> layers;
    dynamic_array<SortingLayerEntry> m_SortingLayers;
};

// Replaces the stored sorting layers with (name, unique id) entries in their order.
void StoreSortingLayers(StoredTagManager& stored, std::initializer_list<std::pair<const char*, uint32_t>> entries);
}
