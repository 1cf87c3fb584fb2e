#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"

namespace
{
// Border sizes count in texels of the source: one per border pixel.
const float kScriptBorderScale = 1.0f;
}

void DrawScriptTexture(const ScriptDrawTextureArguments& arguments, Texture* texture, Material* material)
{
    DrawGUITexture(arguments.screenRect, texture, arguments.sourceRect, arguments.leftBorder, arguments.rightBorder, arguments.topBorder,
                   kScriptBorderScale, arguments.bottomBorder, arguments.packedColor, material, arguments.pass);
}
