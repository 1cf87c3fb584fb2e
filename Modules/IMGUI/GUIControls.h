#pragma once
// The three controls that the scripting layer runs natively: button, toggle and label. Each works
// on the current display's GUIState and its current event.
#include <cstdint>

class GUIStyle;
struct GUIContent;
struct Rectf;

// The hint every button asks its id with.
const int32_t kButtonHint = 2001146706;

// True once when a press that began on the button is released over it (or space is pressed while
// it has keyboard focus); sets the GUI changed flag then.
bool DoButton(const Rectf& rect, const GUIContent& content, GUIStyle* style);
// The same state machine with the id passed in: answers the new value.
bool DoToggle(const Rectf& rect, int32_t id, bool value, const GUIContent& content, GUIStyle* style);
// Draws in repaint; a tooltip under the mouse becomes the state's mouse tooltip.
void DoLabel(const Rectf& rect, const GUIContent& content, GUIStyle* style);
