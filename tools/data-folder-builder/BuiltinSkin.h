#pragma once
// The built-in GUI skin "GameSkin/GameSkin.guiskin": a script behaviour of the GUI module's
// "GUISkin" whose styles are the project's own values over its own frame textures, drawn here
// texel by texel. The builder runs no scripts, so the skin's fields are written from a native
// record of the same fields.
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Serialization/SerializedFileWriter.h"

class Texture2D;

namespace databuilder
{
class FileUnderConstruction;

// The skin's fields in the managed class's names and order.
struct BuiltinSkinFields final : SerializedTrailingFields
{
    ScriptFontReference font{};
    GUIStyle box, button, toggle, label, textField, textArea, window;

    void Describe(GenerateTypeTreeTransfer& transfer) override;
    void Write(StreamedBinaryWrite& transfer) override;
};

// The texels of the skin texture of that name ("GameSkin/window.png"); false, leaving the
// texture as it is, for a name the skin does not draw.
bool FillBuiltinSkinTexture(const char* name, Texture2D& texture);

// The skin's styles, their backgrounds given by `textureID` from the texture names; the font
// is left to the caller.
typedef int32_t (*BuiltinSkinTextureID)(const char* name, void* userData);
void MakeBuiltinSkinStyles(BuiltinSkinFields& skin, BuiltinSkinTextureID textureID, void* userData);

// Fills the file's skin textures and skin (its script named "GUISkin" pointed at the GUI
// module's class, its font the built-in "Arial.ttf"); `skin` must live until the file is
// written. A file without the skin's behaviour or script is left as it is.
void FillBuiltinSkin(FileUnderConstruction& builtin, BuiltinSkinFields& skin);
}
