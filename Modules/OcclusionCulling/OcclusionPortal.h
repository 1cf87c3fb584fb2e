#pragma once
// Two components that place occlusion information in a scene. A portal is an opening the baked
// data knows: at run time it only says whether it is open, and while it is bound to the loaded
// data each change reaches the renderer scene's portal bits, so the next query sees through it or
// not. An area is a box of the scene (local centre and size) and whether it is a view volume;
// it only carries that data. Main thread only.
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

class OcclusionPortal final : public Component
{
    DECLARE_OBJECT_CLASS(OcclusionPortal, Component)
public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OcclusionPortal() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // Stores the flag; a bound portal passes its effective state on to the portal bits.
    void SetOpen(bool open);
    bool GetOpen() const { return m_Open; }
    // A portal whose game object is missing or inactive never blocks the view.
    bool GetEffectiveOpen() const;

    int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int32_t index) { m_PortalIndex = index; }
    bool IsInActiveList() const { return m_Previous != nullptr || s_First == this; }

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }

    // Every portal of the active list gets index -1 (the renderer scene dropped its binding).
    static void UnbindAll();

private:
    void Link();
    void Unlink();

    OcclusionPortal* m_Previous = nullptr;
    OcclusionPortal* m_Next = nullptr;
    Vector3f m_Center;
    Vector3f m_Size;
    int32_t m_PortalIndex = -1;
    bool m_Open = true;

    static OcclusionPortal* s_First;
};

class OcclusionArea final : public Component
{
    DECLARE_OBJECT_CLASS(OcclusionArea, Component)
public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    bool GetIsViewVolume() const { return m_IsViewVolume; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume = true;
};
