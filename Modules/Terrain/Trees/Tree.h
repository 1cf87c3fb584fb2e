#pragma once
// The component that marks a game object as a tree the wind moves. While its renderer is visible
// it keeps that renderer's shader properties in step with the wind once per rendered frame: the
// SpeedTree wind of its wind asset, shared by the renderers of one LOD group through one master
// tree, or without an asset the "_Wind" vector of the wind zones in the tree's own space. The
// visible trees sit in one list that the camera pre-render step walks. Main thread only.
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Renderer;
class SpeedTreeWindAsset;
class Tree;
struct SpeedTreeLocalWind;

// A tree's place in the list of visible trees; the list's head links to itself when empty.
struct VisibleTreeLink
{
    VisibleTreeLink* previous = nullptr;
    VisibleTreeLink* next = nullptr;
    Tree* owner = nullptr;
};

class Tree final : public Component
{
    DECLARE_OBJECT_CLASS(Tree, Component)
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Tree() override;

    void WillDestroyComponent() override;

    InstanceID GetSpeedTreeWindAssetID() const { return m_SpeedTreeWindAsset.GetInstanceID(); }
    void SetSpeedTreeWindAsset(InstanceID asset) { m_SpeedTreeWindAsset = PPtr<SpeedTreeWindAsset>::FromInstanceID(asset); }

    // Writes the wind into the renderer of the tree's game object; nothing without a renderer.
    void UpdateWind();

    // The handlers of the renderer's visibility messages and of the camera pre-render step.
    void BecameVisible();
    void BecameInvisible();
    static void UpdateVisibleTrees();

    bool IsInVisibleList() const { return m_VisibleLink.previous != nullptr; }
    static size_t GetVisibleTreeCount();
    const TreeWindData& GetWindState() const { return m_WindState; }
    SpeedTreeLocalWind* GetWindInstance() const { return m_WindInstance; }
    float GetLastWindTime() const { return m_LastWindTime; }
    int32_t GetLastUpdatedFrame() const { return m_LastUpdatedFrame; }

    // The class's start-up and clean-up hooks (the pre-render step and the message handlers).
    static void InitializeClass();
    static void CleanupClass();

private:
    // Answers whether SpeedTree wind data reached the renderer's sheet.
    bool UpdateSpeedTreeWind(Renderer& renderer, SpeedTreeWindAsset& asset);
    void LinkVisible();
    void UnlinkVisible();

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindTime = -1.0f;
    SpeedTreeLocalWind* m_WindInstance = nullptr;
    TreeWindData m_WindState;
    int32_t m_LastUpdatedFrame = -1;
    // Both links null while outside the visible list.
    VisibleTreeLink m_VisibleLink;
};

// SpeedTree wind is on for a renderer only when its first material resolves and asks for a wind
// quality: a saved float "_WindQuality" other than 0.
bool MaterialHasSpeedTreeWind(InstanceID materialID);
