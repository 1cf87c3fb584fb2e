#pragma once
// The GUI layer's place in the camera's frame (cameras draw it after their scene), the texture draw
// that scripts' Graphics.DrawTexture reaches, and the GUI classes' script calls.
void InstallGUITexturesWiring();
void RemoveGUITexturesWiring();
