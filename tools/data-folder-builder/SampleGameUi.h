#pragma once
// The sample game's screen-space layer, in level 0 beside the world: an overlay canvas with one
// green quad near the bottom-left corner, whose mesh and material its script sets at start, and a
// line of text "Tovan" in the built-in font near the top-left corner, drawn by the camera's GUI
// layer. Written through the scene writer's level-asset hook, as the UI and text classes are linked
// only into the builder's own program.

namespace databuilder
{
class FileUnderConstruction;

// Adds the canvas, its quad (with its script), the text (with its script) and the main camera's
// GUI layer to level 0, which already holds the first frame. False (logged) when a piece cannot be
// made.
[[nodiscard]] bool AddSampleGameUi(FileUnderConstruction& level);
}
