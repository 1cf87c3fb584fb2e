#include "Runtime/Image/DXTCompression.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
int Mul8Bit(int a, int b)
{
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

int Expand5(int v) { return (v << 3) | (v >> 2); }
int Expand6(int v) { return (v << 2) | (v >> 4); }

uint16_t To565(int r, int g, int b)
{
    return uint16_t((Mul8Bit(r, 31) << 11) + (Mul8Bit(g, 63) << 5) + Mul8Bit(b, 31));
}

struct DXTTables
{
    uint8_t expand5[32];
    uint8_t expand6[64];
    // Quantised values for inputs -8 to 263 (index = input + 8), for dithering.
    uint8_t quant5[272];
    uint8_t quant6[272];
    // The end-point pair (first, second) whose one-third point is nearest to each 8-bit value.
    uint8_t opt5[256][2];
    uint8_t opt6[256][2];
};

void BuildSingleColorTable(uint8_t table[256][2], const uint8_t* expand, int size)
{
    for (int target = 0; target < 256; ++target)
    {
        int bestError = 256;
        for (int m = 0; m < size; ++m)
        {
            for (int j = 0; j < size; ++j)
            {
                int value = expand[j] + Mul8Bit(expand[m] - expand[j], 85);
                int error = std::abs(value - target);
                if (error < bestError)
                {
                    table[target][0] = uint8_t(j);
                    table[target][1] = uint8_t(m);
                    bestError = error;
                }
            }
        }
    }
}

DXTTables BuildTables()
{
    DXTTables tables = {};
    for (int i = 0; i < 32; ++i)
        tables.expand5[i] = uint8_t(Expand5(i));
    for (int i = 0; i < 64; ++i)
        tables.expand6[i] = uint8_t(Expand6(i));
    for (int i = 0; i < 272; ++i)
    {
        int v = std::clamp(i - 8, 0, 255);
        tables.quant5[i] = uint8_t(Expand5(Mul8Bit(v, 31)));
        tables.quant6[i] = uint8_t(Expand6(Mul8Bit(v, 63)));
    }
    BuildSingleColorTable(tables.opt5, tables.expand5, 32);
    BuildSingleColorTable(tables.opt6, tables.expand6, 64);
    return tables;
}

const DXTTables& Tables()
{
    // A function-local static: built exactly once, and first calls on several threads wait for it.
    static const DXTTables s_Tables = BuildTables();
    return s_Tables;
}

// ---- Alpha block ---------------------------------------------------------------------------

void CompressAlphaBlock(uint8_t* dest, const uint8_t* pixels)
{
    int mn = pixels[3], mx = pixels[3];
    for (int i = 1; i < 16; ++i)
    {
        mn = std::min<int>(mn, pixels[i * 4 + 3]);
        mx = std::max<int>(mx, pixels[i * 4 + 3]);
    }
    dest[0] = uint8_t(mx);
    dest[1] = uint8_t(mn);
    const int dist = mx - mn;
    const int bias = (dist >> 1) - 7 * mn;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        int a = 7 * pixels[i * 4 + 3] + bias;
        int level = 0;
        if (a > 4 * dist)
        {
            level = 4;
            a -= 4 * dist;
        }
        if (a > 2 * dist)
        {
            level += 2;
            a -= 2 * dist;
        }
        if (a > dist)
            level += 1;
        // Position 0 on the line is a1 (index 1), position 7 is a0 (index 0).
        int index = (-level) & 7;
        if (index < 2)
            index ^= 1;
        bits |= uint64_t(index) << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        dest[2 + i] = uint8_t(bits >> (8 * i));
}

// ---- Colour block --------------------------------------------------------------------------

uint16_t SingleColor565(const DXTTables& t, int r, int g, int b, int which)
{
    return uint16_t((t.opt5[r][which] << 11) | (t.opt6[g][which] << 5) | t.opt5[b][which]);
}

// Error diffusion onto pixel x of a row from the errors of the row so far and of the row above;
// neighbours outside the block count 0.
int Diffusion(const int* current, const int* above, int x)
{
    int left = x > 0 ? current[x - 1] : 0;
    int upRight = x < 3 ? above[x + 1] : 0;
    int upLeft = x > 0 ? above[x - 1] : 0;
    return 7 * left + 3 * upRight + 5 * above[x] + upLeft;
}

// Walks the 16 pixels in row order; visit(pixel, diffusion) handles one and returns its error.
template<class Visit>
void DiffuseErrors(Visit visit)
{
    int errors[2][4] = {};
    int* current = errors[0];
    int* above = errors[1];
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
            current[x] = visit(y * 4 + x, Diffusion(current, above, x));
        std::swap(current, above);
    }
}

void DitherBlock(uint8_t* dest, const uint8_t* block, const DXTTables& t)
{
    for (int ch = 0; ch < 3; ++ch)
    {
        const uint8_t* quant = (ch == 1 ? t.quant6 : t.quant5) + 8;
        DiffuseErrors([&](int pixel, int diffusion) {
            int at = pixel * 4 + ch;
            dest[at] = quant[block[at] + (diffusion >> 4)];
            return block[at] - dest[at];
        });
    }
}

void PrincipalAxisEndPoints(const uint8_t* block, uint16_t& c0, uint16_t& c1)
{
    int mu[3], mn[3], mx[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        int sum = block[ch];
        mn[ch] = mx[ch] = block[ch];
        for (int i = 1; i < 16; ++i)
        {
            int v = block[i * 4 + ch];
            sum += v;
            mn[ch] = std::min(mn[ch], v);
            mx[ch] = std::max(mx[ch], v);
        }
        mu[ch] = (sum + 8) >> 4;
    }
    int cov[6] = {};
    for (int i = 0; i < 16; ++i)
    {
        int r = block[i * 4] - mu[0], g = block[i * 4 + 1] - mu[1], b = block[i * 4 + 2] - mu[2];
        cov[0] += r * r;
        cov[1] += r * g;
        cov[2] += r * b;
        cov[3] += g * g;
        cov[4] += g * b;
        cov[5] += b * b;
    }
    float covf[6];
    for (int i = 0; i < 6; ++i)
        covf[i] = float(cov[i]) / 255.0f;
    float vr = float(mx[0] - mn[0]), vg = float(mx[1] - mn[1]), vb = float(mx[2] - mn[2]);
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        float r = vr * covf[0] + vg * covf[1] + vb * covf[2];
        float g = vr * covf[1] + vg * covf[3] + vb * covf[4];
        float b = vr * covf[2] + vg * covf[4] + vb * covf[5];
        vr = r;
        vg = g;
        vb = b;
    }
    double magnitude = std::max({std::fabs(double(vr)), std::fabs(double(vg)), std::fabs(double(vb))});
    int ar, ag, ab;
    if (magnitude < 4.0)
    {
        // Too flat to have a direction: fall back to luminance.
        ar = 148;
        ag = 300;
        ab = 58;
    }
    else
    {
        double factor = 512.0 / magnitude;
        ar = int(double(vr) * factor);
        ag = int(double(vg) * factor);
        ab = int(double(vb) * factor);
    }
    int minDot = 0, maxDot = 0, minIndex = 0, maxIndex = 0;
    for (int i = 0; i < 16; ++i)
    {
        int dot = block[i * 4] * ar + block[i * 4 + 1] * ag + block[i * 4 + 2] * ab;
        if (i == 0 || dot < minDot)
        {
            minDot = dot;
            minIndex = i;
        }
        if (i == 0 || dot > maxDot)
        {
            maxDot = dot;
            maxIndex = i;
        }
    }
    const uint8_t* hi = block + maxIndex * 4;
    const uint8_t* lo = block + minIndex * 4;
    c0 = To565(hi[0], hi[1], hi[2]);
    c1 = To565(lo[0], lo[1], lo[2]);
}

void EvaluatePalette(int palette[4][3], uint16_t c0, uint16_t c1, const DXTTables& t)
{
    const uint16_t ends[2] = {c0, c1};
    for (int e = 0; e < 2; ++e)
    {
        palette[e][0] = t.expand5[(ends[e] >> 11) & 31];
        palette[e][1] = t.expand6[(ends[e] >> 5) & 63];
        palette[e][2] = t.expand5[ends[e] & 31];
    }
    for (int ch = 0; ch < 3; ++ch)
    {
        palette[2][ch] = palette[0][ch] + Mul8Bit(palette[1][ch] - palette[0][ch], 85);
        palette[3][ch] = palette[0][ch] + Mul8Bit(palette[1][ch] - palette[0][ch], 170);
    }
}

int ChooseIndex(int dot, int c0Point, int halfPoint, int c3Point)
{
    if (dot < halfPoint)
        return dot < c0Point ? 1 : 3;
    return dot < c3Point ? 2 : 0;
}

uint32_t MatchColors(const uint8_t* block, const int palette[4][3], bool dither)
{
    int dir[3] = {palette[0][0] - palette[1][0], palette[0][1] - palette[1][1], palette[0][2] - palette[1][2]};
    int dots[16], stops[4];
    for (int i = 0; i < 16; ++i)
        dots[i] = block[i * 4] * dir[0] + block[i * 4 + 1] * dir[1] + block[i * 4 + 2] * dir[2];
    for (int k = 0; k < 4; ++k)
        stops[k] = palette[k][0] * dir[0] + palette[k][1] * dir[1] + palette[k][2] * dir[2];
    int c0Point = (stops[1] + stops[3]) >> 1;
    int halfPoint = (stops[3] + stops[2]) >> 1;
    int c3Point = (stops[2] + stops[0]) >> 1;
    uint32_t mask = 0;
    if (!dither)
    {
        for (int i = 0; i < 16; ++i)
            mask |= uint32_t(ChooseIndex(dots[i], c0Point, halfPoint, c3Point)) << (2 * i);
        return mask;
    }
    DiffuseErrors([&](int pixel, int diffusion) {
        int index = ChooseIndex((dots[pixel] << 4) + diffusion, c0Point << 4, halfPoint << 4, c3Point << 4);
        mask |= uint32_t(index) << (2 * pixel);
        return dots[pixel] - stops[index];
    });
    return mask;
}

// Truncates toward zero and clamps, with NaN and out-of-range values clamped before conversion.
int ClampToInt(float value, int high)
{
    if (!(value >= 0.0f))
        return 0;
    if (value > float(high))
        return high;
    return int(value);
}

// Least-squares end points for the current indices; returns true when either end point changed.
bool RefineEndPoints(const uint8_t* block, uint16_t& c0, uint16_t& c1, uint32_t mask, const DXTTables& t)
{
    static const int kWeight1[4] = {3, 0, 2, 1};
    static const int kProducts[4] = {0x090000, 0x000900, 0x040102, 0x010402};
    const uint16_t oldC0 = c0, oldC1 = c1;
    if ((mask ^ (mask << 2)) < 4)
    {
        // Every pixel has the same index: the system is singular, so match the mean exactly.
        int sum[3] = {8, 8, 8};
        for (int i = 0; i < 16; ++i)
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += block[i * 4 + ch];
        c0 = SingleColor565(t, sum[0] >> 4, sum[1] >> 4, sum[2] >> 4, 0);
        c1 = SingleColor565(t, sum[0] >> 4, sum[1] >> 4, sum[2] >> 4, 1);
        return c0 != oldC0 || c1 != oldC1;
    }
    int at1[3] = {}, at2[3] = {}, products = 0;
    for (int i = 0; i < 16; ++i)
    {
        int step = (mask >> (2 * i)) & 3;
        products += kProducts[step];
        for (int ch = 0; ch < 3; ++ch)
        {
            at1[ch] += kWeight1[step] * block[i * 4 + ch];
            at2[ch] += block[i * 4 + ch];
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        at2[ch] = 3 * at2[ch] - at1[ch];
    const int xx = products >> 16, yy = (products >> 8) & 0xFF, xy = products & 0xFF;
    const float frb = 0.3647059f / float(xx * yy - xy * xy);
    const float fg = frb * 63.0f / 31.0f;
    const float f[3] = {frb, fg, frb};
    const int high[3] = {31, 63, 31};
    const int shift[3] = {11, 5, 0};
    c0 = c1 = 0;
    for (int ch = 0; ch < 3; ++ch)
    {
        c0 = uint16_t(c0 | ClampToInt(float(at1[ch] * yy - at2[ch] * xy) * f[ch] + 0.5f, high[ch]) << shift[ch]);
        c1 = uint16_t(c1 | ClampToInt(float(at2[ch] * xx - at1[ch] * xy) * f[ch] + 0.5f, high[ch]) << shift[ch]);
    }
    return c0 != oldC0 || c1 != oldC1;
}

void CompressColorBlock(uint8_t* dest, const uint8_t* block, bool dither, const DXTTables& t)
{
    uint16_t c0, c1;
    uint32_t mask;
    bool flat = true;
    for (int i = 1; i < 16 && flat; ++i)
        flat = std::memcmp(block, block + i * 4, 4) == 0;
    if (flat)
    {
        c0 = SingleColor565(t, block[0], block[1], block[2], 0);
        c1 = SingleColor565(t, block[0], block[1], block[2], 1);
        mask = 0xAAAAAAAAu;
    }
    else
    {
        uint8_t dithered[64];
        const uint8_t* search = block;
        if (dither)
        {
            std::memcpy(dithered, block, 64);
            DitherBlock(dithered, block, t);
            search = dithered;
        }
        int palette[4][3];
        PrincipalAxisEndPoints(search, c0, c1);
        mask = 0;
        if (c0 != c1)
        {
            EvaluatePalette(palette, c0, c1, t);
            mask = MatchColors(block, palette, dither);
        }
        if (RefineEndPoints(search, c0, c1, mask, t))
        {
            mask = 0;
            if (c0 != c1)
            {
                EvaluatePalette(palette, c0, c1, t);
                mask = MatchColors(block, palette, dither);
            }
        }
    }
    if (c0 < c1)
    {
        std::swap(c0, c1);
        mask ^= 0x55555555u;
    }
    dest[0] = uint8_t(c0);
    dest[1] = uint8_t(c0 >> 8);
    dest[2] = uint8_t(c1);
    dest[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        dest[4 + i] = uint8_t(mask >> (8 * i));
}

// Repeats source pixels over the part of a 4 x 4 block that lies outside the image.
void FillPartialBlock(uint8_t* block, int columns, int rows)
{
    static const int kColumnSource[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    static const int kRowSource[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};
    for (int y = 0; y < rows; ++y)
        for (int x = columns; x < 4; ++x)
            std::memcpy(block + (y * 4 + x) * 4, block + (y * 4 + kColumnSource[columns][x]) * 4, 4);
    for (int y = rows; y < 4; ++y)
        std::memcpy(block + y * 16, block + kRowSource[rows][y] * 16, 16);
}
}

void CompressDXTBlock(uint8_t* dest, const uint8_t pixels[64], bool withAlpha, bool dither)
{
    const DXTTables& t = Tables();
    if (withAlpha)
    {
        CompressAlphaBlock(dest, pixels);
        dest += 8;
    }
    CompressColorBlock(dest, pixels, dither, t);
}

void CompressDXTImage(int width, int height, const uint8_t* source, uint8_t* dest, bool withAlpha, bool dither)
{
    if (width < 1 || height < 1)
        return;
    const int64_t rowBytes = int64_t(width) * 4;
    uint8_t block[64];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = std::min(4, height - y);
        for (int x = 0; x < width; x += 4)
        {
            const int columns = std::min(4, width - x);
            for (int r = 0; r < rows; ++r)
                std::memcpy(block + r * 16, source + (y + r) * rowBytes + int64_t(x) * 4, size_t(columns) * 4);
            if (columns < 4 || rows < 4)
                FillPartialBlock(block, columns, rows);
            CompressDXTBlock(dest, block, withAlpha, dither);
            dest += withAlpha ? 16 : 8;
        }
    }
}
