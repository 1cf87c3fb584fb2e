#pragma once
// A colour ramp over normalized time: up to eight colour keys (r, g, b) and eight alpha keys (a)
// sharing one array of colours, each set with its own times (0 to 65535 standing for 0 to 1) and
// count, blended or stepped by the mode. A fixed-size value that owns no memory.
//
// Stored under "Gradient", version 2: "key0" to "key7" (float colours), "ctime0" to "ctime7",
// "atime0" to "atime7", "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys", then aligned. Version 1
// data holds the keys as bytes, which read as byte / 255. Every read ends by validating both
// key sets, so a gradient always has two to eight of each.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TransferFwd.h"

enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

// The key records scripts pass: a colour (alpha unused) or an alpha, each with a time in 0 to 1.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};
struct GradientAlphaKey
{
    float alpha;
    float time;
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;
    static constexpr uint16_t kLastTime = 65535;

    // White and opaque: two colour keys and two alpha keys at times 0 and 65535; mode blend.
    Gradient();

    ColorRGBAf& GetKey(int index) { return m_Keys[index]; }
    const ColorRGBAf& GetKey(int index) const { return m_Keys[index]; }
    uint16_t& GetColorTime(int index) { return m_ColorTimes[index]; }
    uint16_t& GetAlphaTime(int index) { return m_AlphaTimes[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    // Counts are clamped to 0..8; call the validations afterwards to keep at least two.
    void SetNumKeys(int colorKeys, int alphaKeys);
    GradientMode GetMode() const { return GradientMode(m_Mode); }
    void SetMode(GradientMode mode) { m_Mode = mode; }

    // Stored counts above eight would index past the key arrays; they are cut to eight.
    void ClampKeyCounts() { SetNumKeys(m_NumColorKeys, m_NumAlphaKeys); }
    // With fewer than two colour keys: two, at times 0 and 65535, key 1 taking key 0's colour.
    void ValidateColorKeys();
    // With fewer than two alpha keys: two, at times 0 and 65535, key 1 taking key 0's alpha.
    void ValidateAlphaKeys();

    // Take up to eight keys (more are cut), sort them by time, and fall back to two keys at the
    // ends when fewer than two are given. Colour keys leave alpha alone and the other way round.
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);

    // The colour at normalized time t (clamped to 0..1).
    ColorRGBAf Evaluate(float t) const;

    bool operator==(const Gradient& other) const;

    DECLARE_SERIALIZE_NO_PPTR(Gradient)

private:
    template<class TransferFunction> void TransferKeysAsBytes(TransferFunction& transfer);

    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

namespace gradient_detail
{
extern const char* const kKeyNames[Gradient::kMaxKeys];
extern const char* const kColorTimeNames[Gradient::kMaxKeys];
extern const char* const kAlphaTimeNames[Gradient::kMaxKeys];

// A version 1 key: one byte per channel, stored as a "ColorRGBA" of one "rgba" word in binary
// data. Reading kinds that tell whether the member was there leave an absent key as it was.
// The colour's own transfer keeps the word's bytes in file order in either byte order.
template<class TransferFunction>
void TransferByteKey(TransferFunction& transfer, ColorRGBAf& key, const char* name)
{
    ColorRGBA32 bytes(key);
    transfer.Transfer(bytes, name, 1);
    if constexpr (requires { transfer.DidReadLastProperty(); })
    {
        if (!transfer.DidReadLastProperty())
            return;
        key = ColorRGBAf(bytes);
    }
    else if constexpr (TransferFunction::kIsReading)
        key = ColorRGBAf(bytes);
}
// JSON holds such a key as {"r", "g", "b", "a"} numbers.
void TransferByteKey(JSONRead& transfer, ColorRGBAf& key, const char* name);
}

template<class TransferFunction>
void Gradient::TransferKeysAsBytes(TransferFunction& transfer)
{
    for (int i = 0; i < kMaxKeys; ++i)
        gradient_detail::TransferByteKey(transfer, m_Keys[i], gradient_detail::kKeyNames[i]);
}

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    using namespace gradient_detail;
    // Meta flag 1 (hidden in editors) on every part, as the stored type trees have it.
    const uint32_t kHidden = 1;
    transfer.SetVersion(2);
    if (transfer.IsVersionSmallerOrEqual(1))
        TransferKeysAsBytes(transfer);
    else
    {
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i], kHidden);
    }
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kHidden);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kHidden);
    transfer.Transfer(m_Mode, "m_Mode", kHidden);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kHidden);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kHidden);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        ClampKeyCounts();
        ValidateColorKeys();
        ValidateAlphaKeys();
    }
}
