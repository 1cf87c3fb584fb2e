/*
 * Runs a texture output's program on the CPU and writes the result as 8-bit RGBA. EvaluateProgram
 * gives every node its own full-size float image, then has NodeRunner fill them in node order, so
 * a node can read the images of earlier nodes, and the last image becomes the result. Parameters
 * are resolved once per node, from the value source or from the constant in the program, and are
 * the same for all pixels of that node. Most operations work pixel by pixel; normals and image
 * inputs need other positions or outside data and take their own loops.
 */
#include "Modules/Substance/Kit/Internal/KitEvaluate.h"
#include <cmath>
#include <cstring>

namespace skit
{
namespace
{
struct Colour
{
    float c[4];
};

void ResolveParam(const KitParam& param, ValueSource& source, float out[4])
{
    // UID 0 marks a constant. The constant also stands in when the source has no value for the
    // input, and it overwrites all four components.
    if (param.inputUid == 0 || !source.Value(param.inputUid, out))
        memcpy(out, param.value, sizeof(param.value));
}

// A whole-number parameter as an offset; NaN and huge values count as 0.
uint32_t SeedOffset(float value)
{
    // The range test comes first because converting a float that int32_t cannot hold is undefined.
    // Negative values wrap: -1 becomes 0xffffffff, which lowers the seed by one when added.
    return std::fabs(value) < 1e9f ? uint32_t(int32_t(value)) : 0u;
}

uint32_t HashCell(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float CellValue(int32_t x, int32_t y, int32_t cells, uint32_t seed)
{
    // Cells wrap, so the noise tiles over the image.
    x = ((x % cells) + cells) % cells;
    // The second modulo is needed because % keeps the sign in C++. With 4 cells, -1 gives -1, then
    // 3, and stays 3; cell 4 gives 0, so the right neighbour of the last cell is the first.
    y = ((y % cells) + cells) % cells;
    return float(HashCell(x, y, seed) & 0xffffu) / 65535.0f;
}

float ValueNoise(float u, float v, int32_t cells, uint32_t seed)
{
    const float fx = u * float(cells), fy = v * float(cells);
    const int32_t ix = int32_t(std::floor(fx)), iy = int32_t(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    // Smooths the blend weight so that its slope is zero at cell borders, which hides creases
    // between cells: 0.25 becomes 0.15625, while 0, 0.5 and 1 stay as they are.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float top = CellValue(ix, iy, cells, seed) * (1 - tx) + CellValue(ix + 1, iy, cells, seed) * tx;
    const float bottom = CellValue(ix, iy + 1, cells, seed) * (1 - tx) + CellValue(ix + 1, iy + 1, cells, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// A count from a float parameter: NaN and out-of-range values fall back to 1.
int32_t ParamCount(float value)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here. The result
    // is at least 1, so CellValue never takes a remainder by zero.
    if (!(value >= 1.0f) || value > 65536.0f)
        return 1;
    return int32_t(value);
}

// Borrows the image table and the source; EvaluateProgram owns the images and frees them after the
// run.
class NodeRunner
{
public:
    NodeRunner(uint32_t width, uint32_t height, uint32_t seedUid, ValueSource& source, Colour** images)
        : m_Width(width), m_Height(height), m_SeedUid(seedUid), m_Source(source), m_Images(images) {}

    void Run(const KitNode& node, Colour* out)
    {
        float p[3][4];
        for (int i = 0; i < 3; ++i)
            ResolveParam(node.params[i], m_Source, p[i]);
        // These two operations fill the whole image themselves and return before a seed is asked
        // for.
        if (node.op == kNodeHeightToNormal)
            return HeightToNormal(m_Images[node.a], p[0][0], out);
        // Passes the raw input UID, not the resolved numbers, because the source looks images up
        // by UID.
        if (node.op == kNodeImageInput)
            return ImageInput(node.params[0].inputUid, out);
        // The node's own offset lets two noise nodes in one program differ under the same random
        // seed.
        const uint32_t seed = m_Source.RandomSeed(m_SeedUid) + SeedOffset(p[1][0]);
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
                Pixel(node, p, seed, x, y, out[y * m_Width + x]);
    }

private:
    void Pixel(const KitNode& node, const float (*p)[4], uint32_t seed, uint32_t x, uint32_t y, Colour& out)
    {
        const size_t index = size_t(y) * m_Width + x;
        switch (node.op)
        {
            case kNodeSolid:
                memcpy(out.c, p[0], sizeof(out.c));
                break;
            case kNodeGradient:
            {
                const uint32_t extent = node.channel == 1 ? m_Height : m_Width;
                // Dividing by extent - 1 makes the last pixel reach the end colour exactly: over 5
                // pixels, position 2 gives 0.5 and position 4 gives 1. A single pixel takes the
                // start colour.
                const float t = extent > 1 ? float(node.channel == 1 ? y : x) / float(extent - 1) : 0.0f;
                for (int i = 0; i < 4; ++i)
                    out.c[i] = p[0][i] + (p[1][i] - p[0][i]) * t;
                break;
            }
            case kNodeChecker:
            {
                const uint32_t tiles = uint32_t(ParamCount(p[0][0]));
                // The products are 64-bit because position times tile count can exceed 32 bits.
                // With width 8 and 2 tiles, x = 3 falls in tile 0 and x = 4 in tile 1.
                const uint64_t cx = uint64_t(x) * tiles / m_Width, cy = uint64_t(y) * tiles / m_Height;
                memcpy(out.c, ((cx + cy) & 1) == 0 ? p[1] : p[2], sizeof(out.c));
                break;
            }
            case kNodeValueNoise:
            {
                const float v = ValueNoise((float(x) + 0.5f) / float(m_Width), (float(y) + 0.5f) / float(m_Height), ParamCount(p[0][0]), seed);
                out = Colour{{v, v, v, 1.0f}};
                break;
            }
            case kNodeBlend:
            {
                const Colour& a = m_Images[node.a][index];
                const Colour& b = m_Images[node.b][index];
                // Alpha is blended like the colours, and the weight is not clamped, so values
                // outside 0 to 1 extrapolate.
                for (int i = 0; i < 4; ++i)
                    out.c[i] = a.c[i] + (b.c[i] - a.c[i]) * p[0][0];
                break;
            }
            case kNodeLevels:
            {
                const Colour& a = m_Images[node.a][index];
                const float range = p[1][0] - p[0][0];
                for (int i = 0; i < 3; ++i)
                {
                    // Maps the low to high range onto 0 to 1: with 0.25 and 0.75, an input of 0.5
                    // stays 0.5. A low above the high inverts the image, and an empty range gives
                    // 0 instead of a division by zero.
                    const float v = range != 0.0f ? (a.c[i] - p[0][0]) / range : 0.0f;
                    out.c[i] = v < 0 ? 0 : (v > 1 ? 1 : v);
                }
                out.c[3] = a.c[3];
                break;
            }
            case kNodeChannelSelect:
            {
                // ReadNode refuses channels above 3, which keeps this index inside the colour.
                const float v = m_Images[node.a][index].c[node.channel];
                out = Colour{{v, v, v, 1.0f}};
                break;
            }
            default:
                out = Colour{{0, 0, 0, 1}};
        }
    }

    void HeightToNormal(const Colour* height, float strength, Colour* out)
    {
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
            {
                // Neighbours wrap around the edges, so a tiling height map gives a tiling normal
                // map. The width is added before subtracting 1 because x is unsigned and may be 0.
                const uint32_t left = (x + m_Width - 1) % m_Width, right = (x + 1) % m_Width;
                const uint32_t up = (y + m_Height - 1) % m_Height, down = (y + 1) % m_Height;
                const float dx = (height[y * m_Width + right].c[0] - height[y * m_Width + left].c[0]) * strength;
                const float dy = (height[down * m_Width + x].c[0] - height[up * m_Width + x].c[0]) * strength;
                const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
                // Packs each component from -1..1 into 0..1. Flat ground gives (0.5, 0.5, 1).
                out[y * m_Width + x] = Colour{{-dx / length * 0.5f + 0.5f, -dy / length * 0.5f + 0.5f, 1.0f / length * 0.5f + 0.5f, 1.0f}};
            }
    }

    void ImageInput(uint32_t uid, Colour* out)
    {
        SubstanceKitTextureInput image{};
        const bool present = m_Source.Image(uid, m_Width, m_Height, image);
        const uint8_t format = image.pixelFormat;
        const uint32_t layout = format & ~uint32_t(kSubstanceKitPixelSixteenBits);
        const uint32_t channels = layout == kSubstanceKitPixelRGBA ? 4 : layout == kSubstanceKitPixelRGB ? 3 : layout == kSubstanceKitPixelGrey ? 1 : 0;
        const uint32_t componentBytes = (format & kSubstanceKitPixelSixteenBits) ? 2 : 1;
        // A missing image, an empty one or an unknown layout leaves the whole output opaque black.
        const bool readable = present && image.buffer && image.width32 && image.height32 && channels != 0;
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
            {
                Colour& pixel = out[y * m_Width + x];
                pixel = Colour{{0, 0, 0, 1}};
                if (!readable)
                    continue;
                // Nearest-texel scaling, in 64 bits so that the product cannot overflow: a 2-texel
                // row stretched to 4 pixels reads texels 0, 0, 1, 1.
                const uint32_t sx = uint32_t(uint64_t(x) * image.width32 / m_Width), sy = uint32_t(uint64_t(y) * image.height32 / m_Height);
                const uint8_t* texel = static_cast<const uint8_t*>(image.buffer) + (size_t(sy) * image.width32 + sx) * channels * componentBytes;
                float value[4] = {0, 0, 0, 1};
                for (uint32_t c = 0; c < channels; ++c)
                {
                    uint16_t wide = 0;
                    // Copied bytewise because the buffer need not be aligned for 16-bit reads.
                    if (componentBytes == 2)
                        memcpy(&wide, texel + c * 2, 2);
                    value[c] = componentBytes == 2 ? float(wide) / 65535.0f : float(texel[c]) / 255.0f;
                }
                if (channels == 1)
                    value[1] = value[2] = value[0];
                memcpy(pixel.c, value, sizeof(value));
            }
    }

    uint32_t m_Width, m_Height, m_SeedUid;
    ValueSource& m_Source;
    Colour** m_Images;
};

uint8_t ToByte(float value)
{
    // Catches NaN as well as zero and negatives. Both ends are handled before the cast, whose
    // result would be undefined out of range; 0.5 rounds to 128.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}
} // namespace

// Needs 1 to kMaxNodes nodes, which ReadProgram ensures, and room for width * height * 4 bytes in
// pixels. If an image cannot be allocated it returns false and leaves pixels untouched.
bool EvaluateProgram(const KitOutput& output, uint32_t width, uint32_t height, ValueSource& source, uint8_t* pixels)
{
    // Starts all null, so that after a failed allocation the clean-up loop meets null in the slots
    // that were never reached.
    Colour* images[kMaxNodes] = {};
    const size_t pixelCount = size_t(width) * height;
    bool ok = true;
    for (uint32_t i = 0; i < output.nodeCount && ok; ++i)
    {
        images[i] = static_cast<Colour*>(KitAllocate(pixelCount * sizeof(Colour), 16));
        ok = images[i] != nullptr;
    }
    if (ok)
    {
        NodeRunner runner(width, height, output.seedUid, source, images);
        for (uint32_t i = 0; i < output.nodeCount; ++i)
            runner.Run(output.nodes[i], images[i]);
        const Colour* last = images[output.nodeCount - 1];
        for (size_t i = 0; i < pixelCount; ++i)
            for (int c = 0; c < 4; ++c)
                pixels[i * 4 + c] = ToByte(last[i].c[c]);
    }
    for (Colour* image : images)
        KitFree(image);
    return ok;
}
} // namespace skit
