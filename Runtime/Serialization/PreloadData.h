#pragma once
// The asset that lists what is loaded together with a scene or a bundle: the objects to preload
// and the names of the files they depend on. A shared-assets file keeps it at local identifier 1.
// Its stored layout starts with the name every named asset stores.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"

class PreloadData : public EditorExtension
{
    DECLARE_OBJECT_CLASS(PreloadData, EditorExtension)
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    // Resizes the output to the number of assets and copies their instance ids in order.
    void GetAssetInstanceIDs(dynamic_array<InstanceID>& ids) const;
    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    dynamic_array<core::string>& GetDependencies() { return m_Dependencies; }

private:
    core::string m_Name;
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<core::string> m_Dependencies;
};
