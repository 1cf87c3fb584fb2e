#include "tools/data-folder-builder/SampleGameUi.h"
#include <cstdint>
#include "Modules/TextRendering/GUIText.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"

namespace databuilder
{
namespace
{
// The layer, as the game's UI check (tools/sample-game/check_sample_ui.py) computes it: the quad's
// rectangle in screen pixels from the bottom-left corner, the text's corner from the top-left one.
const Vector2f kQuadAnchor(0.0f, 0.0f);
const Vector2f kQuadPivot(0.0f, 0.0f);
const Vector2f kQuadPosition(8.0f, 8.0f);
const Vector2f kQuadSize(48.0f, 16.0f);
const char kTextLine[] = "Tovan";
const int32_t kTextFontSize = 16;
const int16_t kTextAnchorUpperLeft = 0;
// The top-left corner of the screen in viewport units, and the text's offset from it in pixels.
const Vector3f kTextPosition(0.0f, 1.0f, 0.0f);
const Vector2f kTextPixelOffset(8.0f, -8.0f);

// A game object stored active whose transform is a RectTransform, under `parent` when given.
GameObject* AddRectObject(FileUnderConstruction& level, const char* name, RectTransform* parent)
{
    GameObject* go = level.Add<GameObject>();
    RectTransform* transform = level.Add<RectTransform>();
    if (go == nullptr || transform == nullptr)
        return nullptr;
    go->SetName(name);
    transform->Reset();
    go->AppendComponentBare(transform);
    if (parent != nullptr)
        parent->AppendChildBare(*transform);
    MarkStoredActive(*go);
    return go;
}

bool AddCanvasWithQuad(FileUnderConstruction& level)
{
    GameObject* canvasObject = AddRectObject(level, "UI Canvas", nullptr);
    Canvas* canvas = canvasObject != nullptr ? AddComponentTo<Canvas>(level, *canvasObject) : nullptr;
    if (canvas == nullptr)
        return false;
    canvas->SetRenderMode(kRenderModeOverlay);
    canvas->SetScaleFactor(1.0f);
    canvas->SetPixelPerfect(false);

    GameObject* quad = AddRectObject(level, "UI Quad", canvasObject->QueryComponent<RectTransform>());
    if (quad == nullptr || AddComponentTo<CanvasRenderer>(level, *quad) == nullptr)
        return false;
    RectTransform* rect = quad->QueryComponent<RectTransform>();
    rect->SetAnchorMin(kQuadAnchor);
    rect->SetAnchorMax(kQuadAnchor);
    rect->SetPivot(kQuadPivot);
    rect->SetAnchoredPosition(kQuadPosition);
    rect->SetSizeDelta(kQuadSize);
    return AddScript(level, *quad, "UiQuadScript");
}

bool AddTitleText(FileUnderConstruction& level)
{
    GameObject* camera = static_cast<GameObject*>(level.FindNamed(GameObject::GetTypeStatic(), "Main Camera"));
    GameObject* textObject = AddPlacedObject(level, "Title Text", kTextPosition);
    GUIText* text = textObject != nullptr ? AddComponentTo<GUIText>(level, *textObject) : nullptr;
    if (camera == nullptr || text == nullptr || AddComponentTo<GUILayer>(level, *camera) == nullptr)
        return false;
    // No font of its own: the built-in one.
    text->m_Text = kTextLine;
    text->m_FontSize = kTextFontSize;
    text->m_Anchor = kTextAnchorUpperLeft;
    text->m_PixelOffset = kTextPixelOffset;
    text->m_Color = ColorRGBA32(255, 255, 255, 255);
    return AddScript(level, *textObject, "TitleTextScript");
}
} // namespace

bool AddSampleGameUi(FileUnderConstruction& level)
{
    if (AddCanvasWithQuad(level) && AddTitleText(level))
        return true;
    ErrorString("The data-folder builder cannot write the sample game's canvas or text");
    return false;
}
}
