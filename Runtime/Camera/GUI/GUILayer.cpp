/*
 * Keeps the registry of GUI elements, draws them for a camera and finds the one under a screen
 * point. Joins and leaves wait in a queue that only RenderGUIElements applies, so HitTest and the
 * count see the set as of the last layer rendering. Elements are stored as instance ids and
 * resolved on each use, so an id that no longer resolves is skipped. The registry lives between
 * the class's initialize and cleanup callbacks; outside that span, queued changes are dropped and
 * queries return null or zero.
 */
#include "Runtime/Camera/GUI/GUILayer.h"
#include <algorithm>
#include <limits>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
struct PendingGUIChange
{
    bool add;
    InstanceID element;
};

// The registered elements as a sorted array of ids (ordered like a set, without a node per
// element), and the changes queued since the last layer rendering.
struct GUIElementRegistry
{
    // Kept ascending and free of duplicates; the binary search in ApplyPending and the tie rule in
    // HitTest depend on it.
    dynamic_array<InstanceID> elements = dynamic_array<InstanceID>(kMemRenderer);
    dynamic_array<PendingGUIChange> pending{kMemRenderer};

    void ApplyPending()
    {
        // Changes are applied in the order they were queued, so the last one for an id decides:
        // join, leave, join leaves the id registered once.
        for (const PendingGUIChange& change : pending)
        {
            // Finds the first id not below the changed one. With 3 and 8 registered, 5 lands on 8
            // and is inserted before it, which keeps the order. Joining twice or leaving while
            // absent changes nothing. The position is searched again for each change because
            // insert and erase invalidate it.
            InstanceID* at = std::lower_bound(elements.begin(), elements.end(), change.element);
            const bool present = at != elements.end() && *at == change.element;
            if (change.add && !present)
                elements.insert(at, change.element);
            else if (!change.add && present)
                elements.erase(at);
        }
        pending.clear();
    }
};
GUIElementRegistry* s_Registry = nullptr;

void CreateGUIElementRegistry()
{
    // A repeated call keeps the existing registry and its contents.
    if (s_Registry == nullptr)
        s_Registry = TOVAN_NEW(GUIElementRegistry, kMemRenderer)();
}

void DestroyGUIElementRegistry()
{
    TOVAN_DELETE(s_Registry, kMemRenderer);
    // Null makes later queue calls and queries fall through, and lets the registry be created
    // again.
    s_Registry = nullptr;
}

GUIElement* ResolveElement(InstanceID id)
{
    Object* object = FindObjectInIdMap(id);
    // The type is checked before the downcast, so an id that maps to some other kind of object
    // gives null, like an unknown id.
    return object != nullptr && object->Is<GUIElement>() ? static_cast<GUIElement*>(object) : nullptr;
}

float LocalZ(GUIElement& element)
{
    Transform* transform = element.GetGameObject().QueryComponent<Transform>();
    // Depth is the local z, so a parent's z does not affect the order. An element without a
    // transform counts as 0.
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
}

IMPLEMENT_OBJECT_CLASS(GUILayer, {.persistentTypeID = 92, .callbacks = {.initialize = CreateGUIElementRegistry, .cleanup = DestroyGUIElementRegistry}})

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(GUILayer)

void QueueGUIElementChange(bool add, InstanceID element)
{
    if (s_Registry != nullptr)
        s_Registry->pending.push_back(PendingGUIChange{add, element});
}

size_t GetRegisteredGUIElementCount()
{
    return s_Registry != nullptr ? s_Registry->elements.size() : 0;
}

void GUILayer::RenderGUIElements(uint32_t cullingMask, ShaderPassContext& context, const Rectf& cameraRect)
{
    if (s_Registry == nullptr)
        return;
    // Runs before the empty check, so elements that joined since the last rendering are drawn in
    // this one.
    s_Registry->ApplyPending();
    if (s_Registry->elements.empty())
        return;
    struct SortedElement
    {
        float z;
        GUIElement* element;
    };
    // Holds resolved pointers for this call only. Each z is read once, so the sort compares fixed
    // values.
    dynamic_array<SortedElement> sorted(kMemTempAlloc);
    sorted.reserve(s_Registry->elements.size());
    for (InstanceID id : s_Registry->elements)
        if (GUIElement* element = ResolveElement(id))
            sorted.push_back(SortedElement{LocalZ(*element), element});
    std::sort(sorted.begin(), sorted.end(), [](const SortedElement& a, const SortedElement& b) { return a.z < b.z; });

    GfxDevice& device = GetGfxDevice();
    // The device's setting is shared with other drawing, so it is saved here and put back after
    // the last element.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (const SortedElement& entry : sorted)
        if ((cullingMask & entry.element->GetGameObject().GetLayerMask()) != 0)
            entry.element->RenderGUIElement(cameraRect, context);
    device.SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = GetGameObject().QueryComponent<Camera>();
    if (camera == nullptr || s_Registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated range test so that a NaN coordinate, for which every comparison is
    // false, is rejected too.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetScreenViewportRect();
    ScreenManager* screen = GetScreenManagerPtr();
    const float screenWidth = screen != nullptr ? float(screen->GetWidth()) : cameraRect.width;
    const float screenHeight = screen != nullptr ? float(screen->GetHeight()) : cameraRect.height;
    const Vector2f point(viewport.x * screenWidth, viewport.y * screenHeight);
    // Layer 2 is never hit.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);

    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (InstanceID id : s_Registry->elements)
    {
        GUIElement* element = ResolveElement(id);
        // The null test must stay first because the other two dereference the element.
        if (element == nullptr || (mask & element->GetGameObject().GetLayerMask()) == 0 || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // Strictly greater: ids are visited in ascending order, so if 4 and 9 both have z 1, 4 is
        // found first and kept.
        if (z > bestZ)
        {
            bestZ = z;
            best = element;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera)
{
    GUILayer* layer = camera.GetGameObject().QueryComponent<GUILayer>();
    // A missing or disabled layer returns before the queue is touched, so pending changes wait for
    // the next camera that does draw a layer.
    if (layer == nullptr || !layer->GetEnabled())
        return;
    GUILayer::RenderGUIElements(camera.GetCullingMask(), GetDefaultPassContext(), camera.GetScreenViewportRect());
}
