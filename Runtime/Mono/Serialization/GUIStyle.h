#pragma once
// The native style behind the managed GUIStyle: the record script data reads a style into and
// copies into a style wrapper. The immediate-mode GUI owns the class that draws with it.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Serialization/ScriptNativeValues.h"

struct GUIStyleState
{
    int32_t m_Background = 0;   // instance id of the background texture
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    DECLARE_SERIALIZE(GUIStyleState)
};

class GUIStyle
{
public:
    // The states in stored order: normal, hover, active, focused and their "on" twins.
    static const int kStateCount = 8;

    core::string m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    int32_t m_Font = 0;         // instance id
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);   // not serialized

    DECLARE_SERIALIZE(GUIStyle)
};

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(reinterpret_cast<ScriptTextureReference&>(m_Background), "m_Background");
    TRANSFER(m_TextColor);
}

// The stored order of the style's members; the names of the eight states in state order.
template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static const char* const kStateNames[kStateCount] = { "m_Normal", "m_Hover", "m_Active", "m_Focused",
                                                          "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused" };
    TRANSFER_WITH_FLAGS(m_Name, kAlignBytesFlag);
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(m_States[i], kStateNames[i]);
    TRANSFER(m_Border);
    TRANSFER(m_Margin);
    TRANSFER(m_Padding);
    TRANSFER(m_Overflow);
    transfer.Transfer(reinterpret_cast<ScriptFontReference&>(m_Font), "m_Font");
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_Alignment);
    TRANSFER(m_WordWrap);
    TRANSFER_WITH_FLAGS(m_RichText, kAlignBytesFlag);
    TRANSFER(m_TextClipping);
    TRANSFER(m_ImagePosition);
    TRANSFER(m_ContentOffset);
    TRANSFER(m_FixedWidth);
    TRANSFER(m_FixedHeight);
    TRANSFER(m_StretchWidth);
    TRANSFER_WITH_FLAGS(m_StretchHeight, kAlignBytesFlag);
}
