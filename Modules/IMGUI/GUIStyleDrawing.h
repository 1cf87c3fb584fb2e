#pragma once
// Drawing with a GUIStyle: the background nine-sliced over the control in the state chosen for
// it, the content (text, then image) laid out inside the padding, and the text field's cursor,
// selection and composition underlines. Everything is clipped by the GUI clip texture to the GUI
// clip rect. Main thread only, inside a GUI pass.
#include <cstdint>

class GUIStyle;
class TextMeshGenerator;
struct ColorRGBAf;
struct GUIContent;
struct GUIStyleState;
struct Rectf;

void GUIStyleDraw(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
// The flags from the current event's mouse, the hot control and keyboard focus; sets the
// tooltips of a hovered, active or focused control.
void GUIStyleDrawForControl(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on);
void GUIStyleDrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                                   bool hasKeyboardFocus, bool drawSelectionAsComposition, int32_t firstIndex, int32_t lastIndex,
                                   const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
void GUIStyleDrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor);
// The generator's mesh at its anchor inside the text rect, snapped to the pixel grid.
void GUIStyleDrawTextMesh(const Rectf& textRect, TextMeshGenerator& generator);

void GUIStyleDrawBackground(const GUIStyle& style, const Rectf& rect, const GUIStyleState& state);
void GUIStyleDrawContent(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const GUIStyleState& state);
