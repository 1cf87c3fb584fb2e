/*
 * Keeps a gradient's two key sets in order and evaluates them. Colour and alpha keys share the
 * slots of m_Keys but have their own times and counts, so code for one set must leave the other's
 * channels alone. The setters store, sort and then validate, and Evaluate runs the same search
 * once per set, relying on ascending times.
 */
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Transfer/JSONRead.h"
#include <algorithm>
#include <cmath>

namespace gradient_detail
{
// These are stored member names: the position in the table ties a name to its key slot, and a
// changed name no longer finds existing data.
const char* const kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};

namespace
{
struct ByteChannels
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
};
template<class TransferFunction>
void ByteChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(r);
    TRANSFER(g);
    TRANSFER(b);
    TRANSFER(a);
}
}

// The bytes start from the current colour, so a channel the read does not set goes back at its
// present value. The key is written only if the member was read, since otherwise an absent key
// would still be rounded to steps of 1/255.
void TransferByteKey(JSONRead& transfer, ColorRGBAf& key, const char* name)
{
    ColorRGBA32 start(key);
    ByteChannels bytes;
    bytes.r = start.r;
    bytes.g = start.g;
    bytes.b = start.b;
    bytes.a = start.a;
    // Cleared first so that the answer below cannot come from an earlier property.
    transfer.ClearDidRead();
    transfer.Transfer(bytes, name, 1);
    if (transfer.DidReadLastProperty())
        key = ColorRGBAf(ColorRGBA32(bytes.r, bytes.g, bytes.b, bytes.a));
}
}

Gradient::Gradient()
    : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
    // Unused slots need defined times too, because operator== compares all eight.
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = kLastTime;
    m_AlphaTimes[1] = kLastTime;
}

// Clamps before narrowing to a byte: 300 becomes 8, where a bare cast would give 44, and -1
// becomes 0, not 255.
void Gradient::SetNumKeys(int colorKeys, int alphaKeys)
{
    m_NumColorKeys = uint8_t(colorKeys < 0 ? 0 : colorKeys > kMaxKeys ? kMaxKeys : colorKeys);
    m_NumAlphaKeys = uint8_t(alphaKeys < 0 ? 0 : alphaKeys > kMaxKeys ? kMaxKeys : alphaKeys);
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > 1)
        return;
    m_NumColorKeys = 2;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kLastTime;
    // Channel by channel, because the alpha in this slot belongs to the alpha keys. With a count
    // of 0, slot 0 still supplies whatever colour it last held.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > 1)
        return;
    m_NumAlphaKeys = 2;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kLastTime;
    m_Keys[1].a = m_Keys[0].a;
}

// Slots beyond the counts are compared as well, so two gradients that evaluate alike can still
// differ here.
bool Gradient::operator==(const Gradient& other) const
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        if (!(m_Keys[i] == other.m_Keys[i]) || m_ColorTimes[i] != other.m_ColorTimes[i] || m_AlphaTimes[i] != other.m_AlphaTimes[i])
            return false;
    }
    return m_NumColorKeys == other.m_NumColorKeys && m_NumAlphaKeys == other.m_NumAlphaKeys && m_Mode == other.m_Mode;
}

namespace
{
uint16_t KeyTime(float t)
{
    // clamp would pass NaN through, and converting that to an integer is undefined.
    if (std::isnan(t))
        return 0;
    // Adding a half rounds to the nearest step: 0.5 gives 32767.5 + 0.5, stored as 32768.
    return uint16_t(std::clamp(t, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

// A stable insertion sort of the first `count` keys by time, `swapValues` moving the channels
// that belong to the key set.
template<class SwapValues>
void SortKeysByTime(uint16_t* times, int count, SwapValues swapValues)
{
    for (int i = 1; i < count; ++i)
    {
        // The strict comparison keeps keys of equal time in the order given. Times 30000, 10000,
        // 20000 become 10000, 30000, 20000 and then 10000, 20000, 30000, with the channels
        // following each swap.
        for (int j = i; j > 0 && times[j] < times[j - 1]; --j)
        {
            std::swap(times[j], times[j - 1]);
            swapValues(j, j - 1);
        }
    }
}

// Key l - 1 and key l around f in blend mode, or key m at f in fixed mode, over one key set.
template<class Channel>
void EvaluateKeySet(const uint16_t* times, int count, GradientMode mode, float f, Channel channel)
{
    if (count < 2)
    {
        // Index -1 tells the callback that there is nothing to blend, so the caller's default
        // stays.
        channel(-1, -1, 0.0f);
        return;
    }
    // Outside the outermost keys the end key's value holds.
    f = std::clamp(f, float(times[0]), float(times[count - 1]));
    if (mode == kGradientModeFixed)
    {
        // Finds the first key at or after f, so a key fills the stretch that ends at its time.
        // With times 0, 30000 and 65535, f = 20000 gives key 1.
        int m = 0;
        while (m < count - 1 && float(times[m]) < f)
            ++m;
        channel(m, m, 0.0f);
        return;
    }
    // Stops at the last key, so l - 1 and l are both valid. With times 0, 30000 and 65535, f =
    // 45000 gives l = 2 and a blend of 15000 / 35535, about 0.42.
    int l = 1;
    while (l < count - 1 && float(times[l]) < f)
        ++l;
    // The floor avoids 0 / 0 when both keys have the same time; the blend is then 0, which picks
    // the earlier key.
    float span = std::max(1e-6f, float(times[l]) - float(times[l - 1]));
    channel(l - 1, l, std::min((f - float(times[l - 1])) / span, 1.0f));
}
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = KeyTime(keys[i].time);
    }
    // The count must be set before validation, which reads it. A single key loses its given time
    // there and becomes a constant ramp from 0 to 65535.
    m_NumColorKeys = uint8_t(n);
    SortKeysByTime(m_ColorTimes, n, [this](int a, int b) {
        std::swap(m_Keys[a].r, m_Keys[b].r);
        std::swap(m_Keys[a].g, m_Keys[b].g);
        std::swap(m_Keys[a].b, m_Keys[b].b);
    });
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = KeyTime(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    SortKeysByTime(m_AlphaTimes, n, [this](int a, int b) { std::swap(m_Keys[a].a, m_Keys[b].a); });
    ValidateAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

ColorRGBAf Gradient::Evaluate(float t) const
{
    // Brings t to the scale of the stored times, unrounded, so blends stay smooth between steps.
    float f = std::clamp(t, 0.0f, 1.0f) * 65535.0f;
    // Reads clamp the counts, but a record written around them may not: the eight keys bound
    // every search.
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    // In fixed mode a and b are the same key, so the formula returns that key's colour unchanged.
    EvaluateKeySet(m_ColorTimes, std::min(int(m_NumColorKeys), int(kMaxKeys)), GetMode(), f, [&](int a, int b, float s) {
        if (a < 0)
            return;
        result.r = m_Keys[a].r + (m_Keys[b].r - m_Keys[a].r) * s;
        result.g = m_Keys[a].g + (m_Keys[b].g - m_Keys[a].g) * s;
        result.b = m_Keys[a].b + (m_Keys[b].b - m_Keys[a].b) * s;
    });
    EvaluateKeySet(m_AlphaTimes, std::min(int(m_NumAlphaKeys), int(kMaxKeys)), GetMode(), f, [&](int a, int b, float s) {
        if (a >= 0)
            result.a = m_Keys[a].a + (m_Keys[b].a - m_Keys[a].a) * s;
    });
    return result;
}
