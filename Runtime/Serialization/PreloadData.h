#pragma once
// The asset that lists what is loaded together with a scene or a bundle: the objects to preload
// and the names of the files they depend on. A shared-assets file keeps it at local identifier 1.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/ConstantString.h"

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    bool HasSpecialSerialization() const override { return true; }

    // Resizes the output to the number of assets and copies their instance ids in order.
    void GetAssetInstanceIDs(dynamic_array<InstanceID>& ids) const;
    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    // File names share their texts (label String): the same few names recur across files.
    dynamic_array<ConstantString>& GetDependencies() { return m_Dependencies; }

private:
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<ConstantString> m_Dependencies;
};
