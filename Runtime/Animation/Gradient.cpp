#include "Runtime/Animation/Gradient.h"
#include "Runtime/Transfer/JSONRead.h"

namespace gradient_detail
{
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

void TransferByteKey(JSONRead& transfer, ColorRGBAf& key, const char* name)
{
    ColorRGBA32 start(key);
    ByteChannels bytes;
    bytes.r = start.r;
    bytes.g = start.g;
    bytes.b = start.b;
    bytes.a = start.a;
    transfer.ClearDidRead();
    transfer.Transfer(bytes, name, 1);
    if (transfer.DidReadLastProperty())
        key = ColorRGBAf(ColorRGBA32(bytes.r, bytes.g, bytes.b, bytes.a));
}
}

Gradient::Gradient()
    : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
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

bool Gradient::operator==(const Gradient& other) const
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        if (!(m_Keys[i] == other.m_Keys[i]) || m_ColorTimes[i] != other.m_ColorTimes[i] || m_AlphaTimes[i] != other.m_AlphaTimes[i])
            return false;
    }
    return m_NumColorKeys == other.m_NumColorKeys && m_NumAlphaKeys == other.m_NumAlphaKeys && m_Mode == other.m_Mode;
}
