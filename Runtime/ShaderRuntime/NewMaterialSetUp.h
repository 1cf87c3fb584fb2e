#pragma once
// A material being made (CreateMaterial, CreateMaterialCopy) is reachable by no renderer and no
// job yet: its set-up on this thread is no edit during render preparation. Held by the creation
// functions around the set-up.
class Material;

class NewMaterialSetUp
{
public:
    explicit NewMaterialSetUp(const Material& material);
    ~NewMaterialSetUp();
    NewMaterialSetUp(const NewMaterialSetUp&) = delete;
    NewMaterialSetUp& operator=(const NewMaterialSetUp&) = delete;

private:
    const Material* m_Previous;
};
