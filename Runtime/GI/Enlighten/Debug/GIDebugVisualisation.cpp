/*
 * Steps through the scene mapping's renderers and draws the debug image of the chosen one's
 * system. Draw drives it: AdvanceCycle may move the selection, then the runtime manager's image
 * version decides whether the texture is rebuilt. The stepping methods share m_CycleIndex,
 * m_Renderer and m_SystemHash, and rebuild the candidate list on each call, so a stored index can
 * outlive the list it came from.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include <algorithm>
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"

void GIDebugVisualisation::BuildCandidates(dynamic_array<GIDebugCandidate>& out) const
{
    out.clear();
    const EnlightenSceneMapping* mapping = m_Environment.sceneMapping != nullptr ? m_Environment.sceneMapping() : nullptr;
    if (mapping == nullptr)
        return;
    for (const EnlightenRendererInformation& record : mapping->GetRenderers())
    {
        GIDebugCandidate candidate;
        candidate.renderer = m_Environment.objectExists(record.renderer) ? record.renderer : 0;
        // An id that is negative or past the end leaves a default hash, so CycleSkipSystems treats
        // such records as one system.
        const bool known = record.systemId >= 0 && static_cast<size_t>(record.systemId) < mapping->GetSystems().size();
        candidate.system = known ? mapping->GetSystems()[static_cast<size_t>(record.systemId)].inputSystemHash : Hash128();
        out.push_back(candidate);
    }
}

void GIDebugVisualisation::CycleSkipInstances(int32_t steps)
{
    dynamic_array<GIDebugCandidate> candidates(kMemTempAlloc);
    BuildCandidates(candidates);
    const int32_t n = static_cast<int32_t>(candidates.size());
    if (n < 1)
        return;
    // The remainder lies strictly between -n and n, so one wrap is enough for an index inside the
    // list: with n = 5, index 4 and 7 steps, 4 + 2 = 6 becomes 1.
    int32_t index = m_CycleIndex + steps % n;
    if (index >= n)
        index -= n;
    if (index < 0)
        index += n;
    // The list may have shrunk since the index was stored: index 9 with n = 3 and no steps is 6
    // after the wrap and 2 here.
    m_CycleIndex = std::clamp(index, 0, n - 1);
    const GIDebugCandidate& entry = candidates[static_cast<size_t>(m_CycleIndex)];
    // A missing renderer still takes the index, so the next step moves past it, while the previous
    // selection stays shown.
    if (entry.renderer != 0)
    {
        m_Renderer = entry.renderer;
        m_SystemHash = entry.system;
    }
}

void GIDebugVisualisation::CycleSkipSystems(int32_t steps)
{
    dynamic_array<GIDebugCandidate> candidates(kMemTempAlloc);
    BuildCandidates(candidates);
    const int32_t n = static_cast<int32_t>(candidates.size());
    if (n < 1 || steps == 0)
        return;
    const int32_t direction = steps > 0 ? 1 : -1;
    int32_t i = std::clamp(m_CycleIndex, 0, n - 1);
    for (;;)
    {
        i += direction;
        if (i == n)
            i = 0;
        if (i == -1)
            i = n - 1;
        const GIDebugCandidate& entry = candidates[static_cast<size_t>(i)];
        if (entry.system == m_SystemHash)
        {
            // Every candidate belongs to the shown system: nothing changes.
            if (i == m_CycleIndex)
                return;
            continue;
        }
        m_CycleIndex = i;
        m_Renderer = entry.renderer;
        m_SystemHash = entry.system;
        // The next step is measured against the system just chosen: from the first A in A, A, B,
        // C, two steps end on C.
        steps -= direction;
        if (steps == 0)
            return;
    }
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    if (on != m_CycleMode)
    {
        m_CycleIndex = 0;
        m_Renderer = 0;
        m_ShownVersion = Hash128();
        DestroyDebugTexture();
        m_SystemHash = Hash128();
    }
    m_CycleMode = on;
    if (on)
    {
        // Switching on while already on keeps the index but restarts the interval; zero steps
        // select the entry at that index.
        m_NextCycleTime = m_Environment.timeSinceStartup() + kCycleInterval;
        CycleSkipInstances(0);
    }
}

void GIDebugVisualisation::AdvanceCycle()
{
    if (!m_CycleMode || m_CyclePaused)
        return;
    const double now = m_Environment.timeSinceStartup();
    if (now > m_NextCycleTime)
    {
        // Counted from now, not from the missed deadline, so a long stall costs one step instead
        // of several in a row.
        m_NextCycleTime = now + kCycleInterval;
        CycleSkipInstances(1);
    }
}

Texture2D* GIDebugVisualisation::GetDebugTexture() const
{
    Object* object = m_DebugTexture != 0 ? FindObjectInIdMap(m_DebugTexture) : nullptr;
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

void GIDebugVisualisation::DestroyDebugTexture()
{
    if (Texture2D* texture = GetDebugTexture())
        DestroySingleObject(texture);
    m_DebugTexture = 0;
}

void GIDebugVisualisation::Draw()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || manager == nullptr)
        return;
    AdvanceCycle();
    if (m_Renderer == 0 || !m_Environment.objectExists(m_Renderer))
        return;
    const Hash128 version = manager->GetDebugImageVersion(m_SystemHash, textureType);
    if (version != m_ShownVersion)
    {
        DestroyDebugTexture();
        Texture2D* created = manager->CreateDebugTexture(m_SystemHash, textureType);
        m_DebugTexture = created != nullptr ? created->GetInstanceID() : 0;
        // Stored even when no texture was created, so creation is not retried until the version
        // changes or is cleared.
        m_ShownVersion = version;
    }
    Texture2D* texture = GetDebugTexture();
    if (texture == nullptr)
        return;
    // The texture is kept between draws, so its own filter mode is put back afterwards.
    const int32_t previousFilter = texture->GetFilterMode();
    texture->SetFilterMode(filterMode);
    // Terrains have no GI quad mesh in this player: only mesh renderers are drawn over.
    if (MeshRenderer* renderer = FindMeshRenderer(m_Renderer))
    {
        DrawSystemBounds(renderer->GetWorldBounds());
        DrawGITextureOverlay(texture, 1, renderer, textureType, 1.0f);
    }
    texture->SetFilterMode(previousFilter);
}
