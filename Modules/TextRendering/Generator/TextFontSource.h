#pragma once
// What text layout asks of a font: its metrics, its characters' rectangles and advances, its
// kerning pairs, and the rendering of missing characters. FontImpl answers through
// FontTextSource; tests answer with fonts of their own.
#include <cstddef>
#include <cstdint>
#include "Modules/TextRendering/Fonts/CharacterInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct TextFormatChange;
class FontImpl;

class TextFontSource
{
public:
    virtual ~TextFontSource() = default;
    virtual int32_t GetFontSize() const = 0;
    virtual float GetAscent() const = 0;
    virtual float GetDescent() const = 0;
    virtual float GetLineSpacing() const = 0;
    virtual bool IsDynamic() const = 0;
    virtual int32_t GetCharacterPadding() const = 0;
    // The texture's size in texels, 0 x 0 without one.
    virtual void GetTextureSize(int32_t& width, int32_t& height) const = 0;
    virtual void GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float scale, bool& flipped,
                                   uint32_t* flags) = 0;
    virtual float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) = 0;
    virtual bool RequestCharactersInTexture(const uint16_t* codes, int32_t count, int32_t size, uint32_t style,
                                            const dynamic_array<TextFormatChange, 16>* changes, float scale) = 0;
    virtual const dynamic_array<KerningEntry>& GetKerningValues() const = 0;
};

// A Font's implementation as a layout source.
class FontTextSource final : public TextFontSource
{
public:
    explicit FontTextSource(FontImpl& impl) : m_Impl(impl) {}
    int32_t GetFontSize() const override;
    float GetAscent() const override;
    float GetDescent() const override;
    float GetLineSpacing() const override;
    bool IsDynamic() const override;
    int32_t GetCharacterPadding() const override;
    void GetTextureSize(int32_t& width, int32_t& height) const override;
    void GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float scale, bool& flipped,
                           uint32_t* flags) override;
    float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) override;
    bool RequestCharactersInTexture(const uint16_t* codes, int32_t count, int32_t size, uint32_t style,
                                    const dynamic_array<TextFormatChange, 16>* changes, float scale) override;
    const dynamic_array<KerningEntry>& GetKerningValues() const override;

private:
    FontImpl& m_Impl;
};
