/*
 * Draws the built-in skin's frame textures and stores its styles, script and font reference in a
 * file that already holds those objects by name. FillBuiltinSkin runs the whole path: it draws the
 * textures from the kFrames table, has MakeBuiltinSkinStyles look up their instance IDs through a
 * callback, then hands the filled BuiltinSkinFields to the behaviour as its script data. Texture
 * names link the table, the styles and the file's objects, so a renamed frame must change in the
 * table and the styles together.
 */
#include "tools/data-folder-builder/BuiltinSkin.h"

#include <cstring>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
const char kSkinName[] = "GameSkin/GameSkin.guiskin";
const char kSkinScriptName[] = "GUISkin";
const int64_t kSkinScriptLocalIdentifier = 12001;

// A frame: a one-texel edge ring around a fill, with an optional band of title rows at the top
// inside the ring.
struct FrameDrawing
{
    const char* name;
    int size;
    ColorRGBA32 edge;
    ColorRGBA32 fill;
    // Counts the rows below the top ring row; with 0 there is no band and the title colour is not
    // drawn.
    int titleRows;
    ColorRGBA32 title;
};

const ColorRGBA32 kDarkEdge(24, 26, 30, 255);
const ColorRGBA32 kLightEdge(120, 160, 220, 255);

// The names must equal those of the file's Texture2D objects exactly, spaces included, because
// both FindFrame and the styles look frames up by them.
const FrameDrawing kFrames[] = {
    {"GameSkin/box.png", 16, kDarkEdge, ColorRGBA32(46, 49, 56, 230), 0, {}},
    {"GameSkin/button.png", 16, kDarkEdge, ColorRGBA32(70, 74, 82, 255), 0, {}},
    {"GameSkin/button hover.png", 16, kDarkEdge, ColorRGBA32(88, 93, 103, 255), 0, {}},
    {"GameSkin/button active.png", 16, kDarkEdge, ColorRGBA32(52, 56, 63, 255), 0, {}},
    {"GameSkin/button on.png", 16, kLightEdge, ColorRGBA32(62, 84, 118, 255), 0, {}},
    {"GameSkin/button on hover.png", 16, kLightEdge, ColorRGBA32(74, 99, 138, 255), 0, {}},
    {"GameSkin/toggle.png", 16, kDarkEdge, ColorRGBA32(70, 74, 82, 255), 0, {}},
    {"GameSkin/toggle hover.png", 16, kDarkEdge, ColorRGBA32(88, 93, 103, 255), 0, {}},
    {"GameSkin/toggle active.png", 16, kDarkEdge, ColorRGBA32(52, 56, 63, 255), 0, {}},
    {"GameSkin/toggle on.png", 16, kLightEdge, ColorRGBA32(96, 140, 206, 255), 0, {}},
    {"GameSkin/toggle on hover.png", 16, kLightEdge, ColorRGBA32(112, 156, 222, 255), 0, {}},
    {"GameSkin/toggle on active.png", 16, kLightEdge, ColorRGBA32(80, 120, 180, 255), 0, {}},
    {"GameSkin/textfield.png", 16, kDarkEdge, ColorRGBA32(30, 32, 36, 255), 0, {}},
    {"GameSkin/textfield hover.png", 16, kDarkEdge, ColorRGBA32(36, 39, 44, 255), 0, {}},
    {"GameSkin/textfield on.png", 16, kLightEdge, ColorRGBA32(30, 32, 36, 255), 0, {}},
    // Opaque throughout: a window covers what lies behind it.
    {"GameSkin/window.png", 32, kDarkEdge, ColorRGBA32(56, 59, 66, 255), 15, ColorRGBA32(38, 41, 47, 255)},
    {"GameSkin/window on.png", 32, kLightEdge, ColorRGBA32(58, 62, 70, 255), 15, ColorRGBA32(44, 62, 92, 255)},
};

// Compares whole names, case included, and gives null for an unknown one, which
// FillBuiltinSkinTexture turns into false.
const FrameDrawing* FindFrame(const char* name)
{
    for (const FrameDrawing& frame : kFrames)
        if (strcmp(frame.name, name) == 0)
            return &frame;
    return nullptr;
}

// Describe and Write both run this one list, so the type tree and the data agree on names and
// order. A field added to only one of them would make a reader take the following bytes for the
// wrong fields.
template<class TransferFunction>
void TransferSkinFields(BuiltinSkinFields& skin, TransferFunction& transfer)
{
    transfer.Transfer(skin.font, "m_Font");
    transfer.Transfer(skin.box, "m_box");
    transfer.Transfer(skin.button, "m_button");
    transfer.Transfer(skin.toggle, "m_toggle");
    transfer.Transfer(skin.label, "m_label");
    transfer.Transfer(skin.textField, "m_textField");
    transfer.Transfer(skin.textArea, "m_textArea");
    transfer.Transfer(skin.window, "m_window");
}

// Takes left, right, top, bottom, not the clockwise order of CSS: Offset(6, 6, 18, 6) gives 18 to
// the top.
RectOffset Offset(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset offset;
    offset.m_Left = left;
    offset.m_Right = right;
    offset.m_Top = top;
    offset.m_Bottom = bottom;
    return offset;
}

// The values index the style's m_States in SetBackgrounds, so moving a name would put its
// background in another state's slot.
enum StateIndex
{
    kNormal = 0,
    kHover,
    kActive,
    kFocused,
    kOnNormal,
    kOnHover,
    kOnActive,
    kOnFocused,
};

// Upper left 0, upper centre 1, middle left 3, middle centre 4.
const int32_t kUpperCentre = 1;
const int32_t kMiddleLeft = 3;
const int32_t kMiddleCentre = 4;

// Gives the whole state array one text colour, including the states that get no background later.
GUIStyle NamedStyle(const char* name, const ColorRGBAf& text)
{
    GUIStyle style;
    style.m_Name = core::string(name);
    for (GUIStyleState& state : style.m_States)
        state.m_TextColor = text;
    return style;
}

// States missing from the list keep the background a new style has.
void SetBackgrounds(GUIStyle& style, const std::vector<std::pair<StateIndex, const char*>>& backgrounds, BuiltinSkinTextureID textureID, void* userData)
{
    for (const auto& background : backgrounds)
        style.m_States[background.first].m_Background = textureID(background.second, userData);
}

// The callback FillBuiltinSkin passes for the texture IDs; userData must be the
// FileUnderConstruction that holds the textures. A name the file lacks gives 0 and does not stop
// the style from being made.
int32_t FileTextureID(const char* name, void* userData)
{
    const FileUnderConstruction& builtin = *static_cast<const FileUnderConstruction*>(userData);
    Object* texture = builtin.FindNamed(Texture2D::GetTypeStatic(), name);
    return texture != nullptr ? texture->GetInstanceID() : 0;
}
} // namespace

void BuiltinSkinFields::Describe(GenerateTypeTreeTransfer& transfer)
{
    TransferSkinFields(*this, transfer);
}

void BuiltinSkinFields::Write(StreamedBinaryWrite& transfer)
{
    TransferSkinFields(*this, transfer);
}

bool FillBuiltinSkinTexture(const char* name, Texture2D& texture)
{
    const FrameDrawing* frame = FindFrame(name);
    if (frame == nullptr)
        return false;
    const int n = frame->size;
    std::vector<ColorRGBA32> texels(size_t(n * n));
    // Rows run from the bottom of the image; the title band is at its top.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const bool ring = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            // For the 32-texel window with 15 title rows the band starts at 32 - 1 - 15 = 16: row
            // 31 is ring, rows 16 to 30 are title and rows 1 to 15 fill. With 0 title rows the
            // limit is n - 1, which is the ring itself, so no texel becomes title.
            const bool title = !ring && y >= n - 1 - frame->titleRows;
            texels[size_t(y * n + x)] = ring ? frame->edge : (title ? frame->title : frame->fill);
        }
    const int kNoFlags = 0, kOneImage = 1, kOneMip = 1;
    // InitTexture comes first because it sets the size and format that the raw data must fit: four
    // bytes a texel, so 16 * 16 * 4 = 1024 bytes for a 16-texel frame.
    if (!texture.InitTexture(n, n, TextureFormat::RGBA32, kNoFlags, kOneImage, kOneMip) || !texture.LoadRawTextureData(texels.data(), texels.size() * sizeof(ColorRGBA32)))
        return false;
    // Nine-sliced frames keep their edges crisp. Stored only: the builder has no device to apply
    // settings to.
    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_FilterMode = kTexFilterNearest;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    return true;
}

void MakeBuiltinSkinStyles(BuiltinSkinFields& skin, BuiltinSkinTextureID textureID, void* userData)
{
    const ColorRGBAf light(0.9f, 0.9f, 0.9f, 1.0f);
    const ColorRGBAf dim(0.8f, 0.8f, 0.8f, 1.0f);

    skin.box = NamedStyle("box", dim);
    SetBackgrounds(skin.box, {{kNormal, "GameSkin/box.png"}}, textureID, userData);
    skin.box.m_Border = Offset(4, 4, 4, 4);
    skin.box.m_Padding = Offset(4, 4, 4, 4);
    skin.box.m_Margin = Offset(4, 4, 4, 4);
    skin.box.m_Alignment = kUpperCentre;

    skin.button = NamedStyle("button", light);
    SetBackgrounds(skin.button,
                   {{kNormal, "GameSkin/button.png"}, {kHover, "GameSkin/button hover.png"}, {kActive, "GameSkin/button active.png"},
                    {kOnNormal, "GameSkin/button on.png"}, {kOnHover, "GameSkin/button on hover.png"}, {kOnActive, "GameSkin/button active.png"}},
                   textureID, userData);
    skin.button.m_Border = Offset(4, 4, 4, 4);
    skin.button.m_Padding = Offset(6, 6, 3, 3);
    skin.button.m_Margin = Offset(4, 4, 4, 4);
    skin.button.m_Alignment = kMiddleCentre;
    skin.button.m_TextClipping = 1;

    skin.toggle = NamedStyle("toggle", light);
    SetBackgrounds(skin.toggle,
                   {{kNormal, "GameSkin/toggle.png"}, {kHover, "GameSkin/toggle hover.png"}, {kActive, "GameSkin/toggle active.png"},
                    {kOnNormal, "GameSkin/toggle on.png"}, {kOnHover, "GameSkin/toggle on hover.png"}, {kOnActive, "GameSkin/toggle on active.png"}},
                   textureID, userData);
    // The box is the first 14 texels of the control; the label follows it.
    skin.toggle.m_Border = Offset(4, 4, 4, 4);
    skin.toggle.m_Padding = Offset(18, 2, 2, 2);
    skin.toggle.m_Overflow = Offset(0, 0, 0, 0);
    skin.toggle.m_Margin = Offset(4, 4, 4, 4);
    skin.toggle.m_Alignment = kMiddleLeft;

    skin.label = NamedStyle("label", light);
    skin.label.m_Padding = Offset(2, 2, 3, 3);
    skin.label.m_Margin = Offset(4, 4, 4, 4);
    skin.label.m_WordWrap = true;

    skin.textField = NamedStyle("textfield", dim);
    // Focus and the on state share the light-edged frame, which differs from the normal one only
    // in its edge; both are filled with 30, 32, 36.
    SetBackgrounds(skin.textField,
                   {{kNormal, "GameSkin/textfield.png"}, {kHover, "GameSkin/textfield hover.png"}, {kFocused, "GameSkin/textfield on.png"},
                    {kOnNormal, "GameSkin/textfield on.png"}},
                   textureID, userData);
    skin.textField.m_Border = Offset(3, 3, 3, 3);
    skin.textField.m_Padding = Offset(3, 3, 3, 3);
    skin.textField.m_Margin = Offset(4, 4, 4, 4);
    skin.textField.m_TextClipping = 1;

    // Copied once the text field is complete, so it takes over the backgrounds, border, padding,
    // margin and clipping. A change made to the text field below this line would not reach it.
    skin.textArea = skin.textField;
    skin.textArea.m_Name = core::string("textarea");
    skin.textArea.m_WordWrap = true;

    // The title sits in the band of the frame's top 16 texels; the content starts below it.
    skin.window = NamedStyle("window", light);
    SetBackgrounds(skin.window, {{kNormal, "GameSkin/window.png"}, {kOnNormal, "GameSkin/window on.png"}}, textureID, userData);
    // The top border covers the ring row, the 15 title rows and the first fill row (1 + 15 + 1 =
    // 17), so the band keeps its height when the window is stretched. The content offset takes
    // back 17 of the 18 texels of top padding to lift the title into the band.
    skin.window.m_Border = Offset(6, 6, 17, 6);
    skin.window.m_Padding = Offset(6, 6, 18, 6);
    skin.window.m_ContentOffset = Vector2f(0.0f, -17.0f);
    skin.window.m_Alignment = kUpperCentre;
    skin.window.m_TextClipping = 1;
}

void FillBuiltinSkin(FileUnderConstruction& builtin, BuiltinSkinFields& skin)
{
    // Both are looked up before anything is changed, so a file that lacks either one also keeps
    // its textures as they were.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(builtin.FindNamed(MonoBehaviour::GetTypeStatic(), kSkinName));
    MonoScript* script = static_cast<MonoScript*>(builtin.FindNamed(MonoScript::GetTypeStatic(), kSkinScriptName));
    if (behaviour == nullptr || script == nullptr)
        return;
    for (const FrameDrawing& frame : kFrames)
        if (Texture2D* texture = static_cast<Texture2D*>(builtin.FindNamed(Texture2D::GetTypeStatic(), frame.name)))
            (void)FillBuiltinSkinTexture(frame.name, *texture);
    // The file travels as userData because the callback is a plain function pointer and cannot
    // capture it.
    MakeBuiltinSkinStyles(skin, FileTextureID, &builtin);
    if (Object* font = builtin.FindNamed(Font::GetTypeStatic(), "Arial.ttf"))
        skin.font.id = font->GetInstanceID();
    script->Init(core::string(), core::string(kSkinScriptName), core::string("TovanEngine"), core::string("TovanEngine.IMGUIModule.dll"), false);
    behaviour->BindScriptBeforeRead(script->GetInstanceID(), script);
    // Comes last, when the styles and the font's ID are in place.
    builtin.SetScriptData(*behaviour, kSkinScriptLocalIdentifier, skin);
}
}
