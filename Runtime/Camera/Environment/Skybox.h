#pragma once
// The component that gives its camera a skybox material of its own: when enabled and set, the
// camera draws this material around itself instead of the scene's skybox. It holds nothing but
// the material reference. Main thread only.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Material;

class Skybox : public Behaviour
{
    DECLARE_OBJECT_CLASS(Skybox, Behaviour)
public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    // The material, loaded on demand; null when none is set or it is gone.
    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    InstanceID GetMaterialID() const { return m_CustomSkybox.GetInstanceID(); }

protected:
    // A skybox is looked up from its camera; no manager keeps a list of them.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};
