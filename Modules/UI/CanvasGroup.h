#pragma once
// Fades and gates a whole subtree of UI: its alpha multiplies the alpha of every canvas renderer
// below it; the interactable and blocks-raycasts flags are stored for script code. Whenever
// something about the group changes it tells the subtree ("OnCanvasGroupChanged"), and each
// renderer re-reads its inherited alpha on its next sync. Main thread only.
#include "Runtime/Objects/Behaviour.h"

class CanvasGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    // A value equal to the stored one changes nothing; alpha is clamped to [0, 1].
    void SetAlpha(float alpha);
    void SetInteractable(bool value);
    void SetBlocksRaycasts(bool value);
    void SetIgnoreParentGroups(bool value);

    // Tells the subtree when the group is enabled and its game object active.
    void Notify();

    static void InitializeClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void SendChangedToHierarchy();

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};
