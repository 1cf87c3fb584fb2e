// BC7 and unsigned BC6H block decoding, bit for bit as the published block formats define them.
#include <cstring>
#include <utility>
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Image/Internal/BlockBits.h"

namespace
{
// Two-subset partitions: bit p is the subset of pixel p.
const uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000,
    0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C,
    0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660,
    0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three-subset partitions: bits 2p and 2p + 1 are the subset of pixel p.
const uint32_t kPartitions3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// Anchor pixels: subset 1 of the two-subset partitions, then subsets 1 and 2 of the three-subset
// ones (subset 0 is always anchored at pixel 0).
const uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2,
    15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6,
    6, 2, 6, 8, 15, 15, 2, 2, 15, 15, 15, 15, 15, 2, 2, 15,
};
const uint8_t kAnchor3Second[64] = {
    3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3,
    3, 3, 8, 15, 3, 3, 6, 10, 5, 8, 8, 6, 8, 5, 15, 15,
    8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15,
    3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
};
const uint8_t kAnchor3Third[64] = {
    15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8,
    15, 8, 15, 3, 15, 8, 15, 8, 3, 15, 6, 10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8,
    15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8,
};

// Blend weights in 64ths for 2-, 3- and 4-bit indices. Each table runs from 0 to 64, so the lowest
// and highest index give back the two end points exactly.
const uint8_t kWeights2[4] = {0, 21, 43, 64};
const uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Any width other than 2 or 3 gets the 16-entry table, so callers must pass the width the index
// was read with. A 3-bit index used with the 2-bit table would read past its end.
const uint8_t* WeightsFor(int indexBits)
{
    return indexBits == 2 ? kWeights2 : (indexBits == 3 ? kWeights3 : kWeights4);
}

// Adding 32 before the shift rounds to nearest: end points 0 and 255 with weight 21 give (5355 +
// 32) >> 6 = 84. The same formula serves 8-bit BC7 values and 16-bit BC6H values, and both fit an
// int.
int Interpolate(int e0, int e1, int weight)
{
    return (e0 * (64 - weight) + e1 * weight + 32) >> 6;
}

// Pixels count row by row from the top left. In two-subset partition 0, 0xCCCC, bits 2 and 3 of
// each group of four are set, so the two right-hand columns belong to subset 1. With one subset
// the partition is ignored.
int SubsetOf(int subsets, int partition, int pixel)
{
    if (subsets == 2)
        return (kPartitions2[partition] >> pixel) & 1;
    if (subsets == 3)
        return (kPartitions3[partition] >> (2 * pixel)) & 3;
    return 0;
}

// The index of an anchor pixel is stored with one bit less, its top bit being an implied 0. A
// wrong answer here shifts every later index in the block, not just this one.
bool IsAnchor(int subsets, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == kAnchor2[partition];
    if (subsets == 3)
        return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
    return false;
}

// ---------------------------------------------------------------------------------------------
// BC7

struct BC7Mode
{
    // Field widths in bits, with 0 for a field the mode lacks. Along with the subset count they
    // fix the whole block layout.
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colorBits;
    uint8_t alphaBits;
    uint8_t endpointPBits; // one P-bit per end point
    uint8_t sharedPBits;   // one P-bit per subset, shared by its two end points
    uint8_t indexBits;
    // When this is 0, colour and alpha share the primary index.
    uint8_t secondaryIndexBits;
};

// Every row must add up to 128 bits. Mode 0 has 1 mode bit, 4 partition bits, 72 colour bits (6
// end points x 3 x 4), 6 P-bits and 45 index bits (16 x 3, less 3 anchors).
const BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Appends the P-bit below the stored bits, then repeats the top bits into the freed low bits.
int WidenBC7Component(int value, int bits, bool hasPBit, int pBit)
{
    if (hasPBit)
    {
        value = (value << 1) | pBit;
        ++bits;
    }
    // The value is moved to the top of the byte and its leading bits fill the gap. A 4-bit 10 with
    // P-bit 1 becomes 21 in 5 bits, then 168, and 168 | 5 = 173. An 8-bit value passes unchanged.
    value <<= 8 - bits;
    return value | (value >> bits);
}

// ---------------------------------------------------------------------------------------------
// BC6H

enum BC6HField : uint8_t
{
    // The order matters: each colour owns four consecutive slots w, x, y, z, and DecodeBC6HBlock
    // finds end point e of colour c at c * 4 + e.
    kRW, kRX, kRY, kRZ, kGW, kGX, kGY, kGZ, kBW, kBX, kBY, kBZ, kPartition,
};

// One run of header bits: field bits from `first` toward `last` in stream order (descending for
// the reversed runs of the 12- and 16-bit modes).
struct BC6HRun
{
    BC6HField field;
    // Declared before `first`, so a table row reads high bit, low bit as the macro R writes it.
    int8_t last;
    int8_t first;
};

struct BC6HMode
{
    // When set, only end point 0 is stored in full and the others are signed differences from it,
    // deltaBits wide for red, green and blue. Otherwise every end point is stored in full.
    bool transformed;
    uint8_t regions;
    uint8_t endpointBits;
    uint8_t deltaBits[3];
    // Rows with fewer runs leave the tail zeroed, which RunLength counts as empty.
    BC6HRun runs[28];
};

// R takes the run's last bit before its first. R(kRW, 9, 0) reads bit 0 up to bit 9, while R(kRW,
// 10, 15) reads bit 15 down to bit 10. B1 is a single bit.
#define R(f, hi, lo) {f, hi, lo}
#define B1(f, n) {f, n, n}
constexpr BC6HMode kBC6HModes[14] = {
    {true, 2, 10, {5, 5, 5}, {B1(kGY, 4), B1(kBY, 4), B1(kBZ, 4), R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 4, 0), B1(kGZ, 4),
                              R(kGY, 3, 0), R(kGX, 4, 0), B1(kBZ, 0), R(kGZ, 3, 0), R(kBX, 4, 0), B1(kBZ, 1), R(kBY, 3, 0), R(kRY, 4, 0),
                              B1(kBZ, 2), R(kRZ, 4, 0), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 7, {6, 6, 6}, {B1(kGY, 5), B1(kGZ, 4), B1(kGZ, 5), R(kRW, 6, 0), B1(kBZ, 0), B1(kBZ, 1), B1(kBY, 4), R(kGW, 6, 0),
                             B1(kBY, 5), B1(kBZ, 2), B1(kGY, 4), R(kBW, 6, 0), B1(kBZ, 3), B1(kBZ, 5), B1(kBZ, 4), R(kRX, 5, 0),
                             R(kGY, 3, 0), R(kGX, 5, 0), R(kGZ, 3, 0), R(kBX, 5, 0), R(kBY, 3, 0), R(kRY, 5, 0), R(kRZ, 5, 0),
                             R(kPartition, 4, 0)}},
    {true, 2, 11, {5, 4, 4}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 4, 0), B1(kRW, 10), R(kGY, 3, 0), R(kGX, 3, 0),
                              B1(kGW, 10), B1(kBZ, 0), R(kGZ, 3, 0), R(kBX, 3, 0), B1(kBW, 10), B1(kBZ, 1), R(kBY, 3, 0),
                              R(kRY, 4, 0), B1(kBZ, 2), R(kRZ, 4, 0), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 11, {4, 5, 4}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 3, 0), B1(kRW, 10), B1(kGZ, 4), R(kGY, 3, 0),
                              R(kGX, 4, 0), B1(kGW, 10), R(kGZ, 3, 0), R(kBX, 3, 0), B1(kBW, 10), B1(kBZ, 1), R(kBY, 3, 0),
                              R(kRY, 3, 0), B1(kBZ, 0), B1(kBZ, 2), R(kRZ, 3, 0), B1(kGY, 4), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 11, {4, 4, 5}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 3, 0), B1(kRW, 10), B1(kBY, 4), R(kGY, 3, 0),
                              R(kGX, 3, 0), B1(kGW, 10), B1(kBZ, 0), R(kGZ, 3, 0), R(kBX, 4, 0), B1(kBW, 10), R(kBY, 3, 0),
                              R(kRY, 3, 0), B1(kBZ, 1), B1(kBZ, 2), R(kRZ, 3, 0), B1(kBZ, 4), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 9, {5, 5, 5}, {R(kRW, 8, 0), B1(kBY, 4), R(kGW, 8, 0), B1(kGY, 4), R(kBW, 8, 0), B1(kBZ, 4), R(kRX, 4, 0), B1(kGZ, 4),
                             R(kGY, 3, 0), R(kGX, 4, 0), B1(kBZ, 0), R(kGZ, 3, 0), R(kBX, 4, 0), B1(kBZ, 1), R(kBY, 3, 0),
                             R(kRY, 4, 0), B1(kBZ, 2), R(kRZ, 4, 0), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 8, {6, 5, 5}, {R(kRW, 7, 0), B1(kGZ, 4), B1(kBY, 4), R(kGW, 7, 0), B1(kBZ, 2), B1(kGY, 4), R(kBW, 7, 0), B1(kBZ, 3),
                             B1(kBZ, 4), R(kRX, 5, 0), R(kGY, 3, 0), R(kGX, 4, 0), B1(kBZ, 0), R(kGZ, 3, 0), R(kBX, 4, 0),
                             B1(kBZ, 1), R(kBY, 3, 0), R(kRY, 5, 0), R(kRZ, 5, 0), R(kPartition, 4, 0)}},
    {true, 2, 8, {5, 6, 5}, {R(kRW, 7, 0), B1(kBZ, 0), B1(kBY, 4), R(kGW, 7, 0), B1(kGY, 5), B1(kGY, 4), R(kBW, 7, 0), B1(kGZ, 5),
                             B1(kBZ, 4), R(kRX, 4, 0), B1(kGZ, 4), R(kGY, 3, 0), R(kGX, 5, 0), R(kGZ, 3, 0), R(kBX, 4, 0),
                             B1(kBZ, 1), R(kBY, 3, 0), R(kRY, 4, 0), B1(kBZ, 2), R(kRZ, 4, 0), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {true, 2, 8, {5, 5, 6}, {R(kRW, 7, 0), B1(kBZ, 1), B1(kBY, 4), R(kGW, 7, 0), B1(kBY, 5), B1(kGY, 4), R(kBW, 7, 0), B1(kBZ, 5),
                             B1(kBZ, 4), R(kRX, 4, 0), B1(kGZ, 4), R(kGY, 3, 0), R(kGX, 4, 0), B1(kBZ, 0), R(kGZ, 3, 0),
                             R(kBX, 5, 0), R(kBY, 3, 0), R(kRY, 4, 0), B1(kBZ, 2), R(kRZ, 4, 0), B1(kBZ, 3), R(kPartition, 4, 0)}},
    {false, 2, 6, {6, 6, 6}, {R(kRW, 5, 0), B1(kGZ, 4), B1(kBZ, 0), B1(kBZ, 1), B1(kBY, 4), R(kGW, 5, 0), B1(kGY, 5), B1(kBY, 5),
                              B1(kBZ, 2), B1(kGY, 4), R(kBW, 5, 0), B1(kGZ, 5), B1(kBZ, 3), B1(kBZ, 5), B1(kBZ, 4), R(kRX, 5, 0),
                              R(kGY, 3, 0), R(kGX, 5, 0), R(kGZ, 3, 0), R(kBX, 5, 0), R(kBY, 3, 0), R(kRY, 5, 0), R(kRZ, 5, 0),
                              R(kPartition, 4, 0)}},
    {false, 1, 10, {10, 10, 10}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 9, 0), R(kGX, 9, 0), R(kBX, 9, 0)}},
    {true, 1, 11, {9, 9, 9}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 8, 0), B1(kRW, 10), R(kGX, 8, 0), B1(kGW, 10),
                              R(kBX, 8, 0), B1(kBW, 10)}},
    {true, 1, 12, {8, 8, 8}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 7, 0), R(kRW, 10, 11), R(kGX, 7, 0), R(kGW, 10, 11),
                              R(kBX, 7, 0), R(kBW, 10, 11)}},
    {true, 1, 16, {4, 4, 4}, {R(kRW, 9, 0), R(kGW, 9, 0), R(kBW, 9, 0), R(kRX, 3, 0), R(kRW, 10, 15), R(kGX, 3, 0), R(kGW, 10, 15),
                              R(kBX, 3, 0), R(kBW, 10, 15)}},
};
#undef R
#undef B1

constexpr int RunLength(const BC6HRun& run)
{
    // A zeroed entry is the same as a run of red w from bit 0 to bit 0, so that one is taken as
    // unused. A mode therefore cannot list bit 0 of red w as a run of its own.
    return run.field == kRW && run.last == 0 && run.first == 0 ? 0 : (run.last > run.first ? run.last - run.first : run.first - run.last) + 1;
}

// The header of every mode must fill exactly 82 bits (two regions) or 65 bits (one region).
constexpr bool HeaderLengthsMatch()
{
    for (int m = 0; m < 14; ++m)
    {
        // The first two modes have a 2-bit code, the others a 5-bit one, and the code counts
        // towards the header.
        int bits = m < 2 ? 2 : 5;
        for (const BC6HRun& run : kBC6HModes[m].runs)
            bits += RunLength(run);
        // What is left is exactly the indices: 128 - 82 = 46 is 16 x 3 less two anchors, and 128 -
        // 65 = 63 is 16 x 4 less one.
        if (bits != (kBC6HModes[m].regions == 2 ? 82 : 65))
            return false;
    }
    return true;
}

// Mode numbers of the 5-bit codes whose low two bits are 10 or 11; -1 marks the reserved codes.
const int8_t kBC6HModeOfCode[32] = {
    -1, -1, 2, 10, -1, -1, 3, 11, -1, -1, 4, 12, -1, -1, 5, 13,
    -1, -1, 6, -1, -1, -1, 7, -1, -1, -1, 8, -1, -1, -1, 9, -1,
};

// Moves the field's top bit into the sign bit and shifts back, so the sign fills the upper bits: a
// 5-bit 31 becomes -1 and 15 stays 15. The left shift is done unsigned to keep it defined.
int SignExtend(int value, int bits)
{
    int shift = 32 - bits;
    return int(uint32_t(value) << shift) >> shift;
}

// Stretches an end point to the 16-bit range before interpolation. Zero and the largest value map
// exactly to 0 and 0xFFFF; the rest land mid-step, so a 10-bit 512 gives 32800.
int UnquantizeUnsigned(int value, int bits)
{
    // Wide values are used as they are. This also keeps 16-bit values away from the shift by 16
    // below, which would overflow an int.
    if (bits >= 15)
        return value;
    if (value == 0)
        return 0;
    if (value == (1 << bits) - 1)
        return 0xFFFF;
    return ((value << 16) + 0x8000) >> bits;
}

void FillPixels(float pixels[16][4], float r, float g, float b, float a)
{
    for (int p = 0; p < 16; ++p)
    {
        pixels[p][0] = r;
        pixels[p][1] = g;
        pixels[p][2] = b;
        pixels[p][3] = a;
    }
}
}


// Reads the fields strictly in stream order: mode, partition, rotation, index selection, colours,
// alphas, P-bits, indices. Each read moves the position for the next one, so none can be moved or
// skipped.
void DecodeBC7Block(float pixels[16][4], const uint8_t block[16])
{
    // No mode bit in the first byte means a reserved mode, decoded as transparent black. The test
    // also has to come before __builtin_ctz, whose result for 0 is undefined.
    if (block[0] == 0)
    {
        FillPixels(pixels, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The mode is the number of zero bits below the first set bit: 0x40 gives mode 6, and the 7
    // bits read next skip those zeros and the 1.
    int modeIndex = __builtin_ctz(block[0]);
    const BC7Mode& mode = kBC7Modes[modeIndex];
    BlockBits bits(block);
    bits.Read(modeIndex + 1);
    int partition = int(bits.Read(mode.partitionBits));
    int rotation = int(bits.Read(mode.rotationBits));
    int indexSelection = int(bits.Read(mode.indexSelectionBits));

    const int endpoints = mode.subsets * 2;
    int ep[6][4];
    // Components are stored by channel, not by end point: the reds of all end points, then the
    // greens, then the blues, and the alphas after them.
    for (int c = 0; c < 3; ++c)
    {
        for (int e = 0; e < endpoints; ++e)
            ep[e][c] = int(bits.Read(mode.colorBits));
    }
    // Modes without alpha get 255 here and skip the widening further down, so interpolating 255
    // with 255 leaves the pixels opaque.
    for (int e = 0; e < endpoints; ++e)
        ep[e][3] = mode.alphaBits != 0 ? int(bits.Read(mode.alphaBits)) : 255;

    // The P-bits follow all the end point components in the stream, so they are collected first
    // and the widening happens in a second pass. An end point's P-bit goes into its alpha too when
    // the mode stores one.
    int pBits[6] = {};
    bool hasPBits = mode.endpointPBits != 0 || mode.sharedPBits != 0;
    if (mode.endpointPBits != 0)
    {
        for (int e = 0; e < endpoints; ++e)
            pBits[e] = int(bits.Read(1));
    }
    else if (mode.sharedPBits != 0)
    {
        for (int s = 0; s < mode.subsets; ++s)
            pBits[2 * s] = pBits[2 * s + 1] = int(bits.Read(1));
    }
    for (int e = 0; e < endpoints; ++e)
    {
        for (int c = 0; c < 3; ++c)
            ep[e][c] = WidenBC7Component(ep[e][c], mode.colorBits, hasPBits, pBits[e]);
        if (mode.alphaBits != 0)
            ep[e][3] = WidenBC7Component(ep[e][3], mode.alphaBits, hasPBits, pBits[e]);
    }

    int primary[16];
    int secondary[16];
    for (int p = 0; p < 16; ++p)
        primary[p] = int(bits.Read(mode.indexBits - (IsAnchor(mode.subsets, partition, p) ? 1 : 0)));
    if (mode.secondaryIndexBits != 0)
    {
        // Only pixel 0 is an anchor here, because the modes with a second index set have a single
        // subset.
        for (int p = 0; p < 16; ++p)
            secondary[p] = int(bits.Read(mode.secondaryIndexBits - (p == 0 ? 1 : 0)));
    }

    for (int p = 0; p < 16; ++p)
    {
        int subset = SubsetOf(mode.subsets, partition, p);
        const int* e0 = ep[2 * subset];
        const int* e1 = ep[2 * subset + 1];
        int colorIndex = primary[p], colorBits = mode.indexBits;
        int alphaIndex = primary[p], alphaBits = mode.indexBits;
        // With two index sets colour normally uses the primary and alpha the secondary. The array
        // `secondary` is filled only for those modes, so it must not be read outside this test.
        if (mode.secondaryIndexBits != 0)
        {
            alphaIndex = secondary[p];
            alphaBits = mode.secondaryIndexBits;
            if (indexSelection != 0)
            {
                // The selection bit exchanges the roles. Index and width have to move together, or
                // a 3-bit index would be looked up among the four 2-bit weights.
                std::swap(colorIndex, alphaIndex);
                std::swap(colorBits, alphaBits);
            }
        }
        int rgba[4];
        for (int c = 0; c < 3; ++c)
            rgba[c] = Interpolate(e0[c], e1[c], WeightsFor(colorBits)[colorIndex]);
        rgba[3] = Interpolate(e0[3], e1[3], WeightsFor(alphaBits)[alphaIndex]);
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It works on the interpolated
        // values, since the channel stored as alpha was blended with the alpha index.
        if (rotation != 0)
            std::swap(rgba[3], rgba[rotation - 1]);
        for (int c = 0; c < 4; ++c)
            pixels[p][c] = float(rgba[c]) * 0.003921569f;
    }
}

// Rebuilds the end points from scattered header bits, undoes the differences, widens to 16 bits
// and only then interpolates. The result is not limited to 1, and alpha is always 1.
void DecodeBC6HBlock(float pixels[16][4], const uint8_t block[16])
{
    static_assert(HeaderLengthsMatch(), "every BC6H header fills 82 or 65 bits");
    BlockBits bits(block);
    // Peeks without consuming, because the low two bits decide whether the code is 2 or 5 bits
    // long.
    int code = int(bits.Peek(0, 2));
    int modeIndex;
    if (code < 2)
    {
        modeIndex = code;
        bits.Read(2);
    }
    else
    {
        modeIndex = kBC6HModeOfCode[bits.Peek(0, 5)];
        bits.Read(5);
    }
    // Reserved codes give opaque black, unlike the transparent black of a reserved BC7 block.
    // Returning here also keeps -1 from being used as a table index.
    if (modeIndex < 0)
    {
        FillPixels(pixels, 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const BC6HMode& mode = kBC6HModes[modeIndex];

    // Fields in BC6HField order: end points w, x, y, z of red, green and blue, then the partition.
    int fields[13] = {};
    // A field can be spread over several runs, so each bit is OR-ed into its place. The fields
    // start at zero, which also leaves the partition at 0 for one-region modes.
    for (const BC6HRun& run : mode.runs)
    {
        int length = RunLength(run);
        int step = run.last >= run.first ? 1 : -1;
        for (int i = 0, bit = run.first; i < length; ++i, bit += step)
            fields[run.field] |= int(bits.Read(1)) << bit;
    }
    int partition = fields[kPartition];
    const int endpoints = mode.regions * 2;
    int ep[4][3];
    for (int e = 0; e < endpoints; ++e)
    {
        for (int c = 0; c < 3; ++c)
            ep[e][c] = fields[c * 4 + e];
    }
    int mask = (1 << mode.endpointBits) - 1;
    // Starts at 1 because end point 0 is the base for all the others and must stay as stored. The
    // mask makes the sum wrap within the end point's width: in 10 bits, 1020 + 6 gives 2. This has
    // to happen before the widening, as the differences are in stored units.
    for (int e = 1; mode.transformed && e < endpoints; ++e)
    {
        for (int c = 0; c < 3; ++c)
            ep[e][c] = (ep[0][c] + SignExtend(ep[e][c], mode.deltaBits[c])) & mask;
    }
    for (int e = 0; e < endpoints; ++e)
    {
        for (int c = 0; c < 3; ++c)
            ep[e][c] = UnquantizeUnsigned(ep[e][c], mode.endpointBits);
    }

    int indexBits = mode.regions == 2 ? 3 : 4;
    const uint8_t* weights = WeightsFor(indexBits);
    for (int p = 0; p < 16; ++p)
    {
        int subsets = mode.regions;
        int index = int(bits.Read(indexBits - (IsAnchor(subsets, partition, p) ? 1 : 0)));
        int region = SubsetOf(subsets, partition, p);
        for (int c = 0; c < 3; ++c)
        {
            int value = Interpolate(ep[2 * region][c], ep[2 * region + 1][c], weights[index]);
            // Scaling by 31/64 brings the 16-bit value into the range of finite halves: 65535
            // becomes 31743, or 0x7BFF, the bit pattern of the largest finite half. The integer is
            // then reinterpreted as a half, not converted.
            pixels[p][c] = HalfToFloat(uint16_t((value * 31) >> 6));
        }
        pixels[p][3] = 1.0f;
    }
}

void FloatColorToRGBA32(uint8_t out[4], const float color[4])
{
    for (int c = 0; c < 4; ++c)
    {
        float v = color[c];
        // Written as a negated comparison so that NaN also ends up as 0.
        if (!(v > 0.0f))
            out[c] = 0;
        else if (v >= 1.0f)
            out[c] = 255;
        else
            out[c] = uint8_t(v * 255.0f + 0.001f);
    }
}

// The source is a gapless run of 16-byte blocks, row by row. All 16 pixels of a block are written
// without clipping, so the destination needs destWidth of at least blocksX * 4 and blocksY * 4
// rows, even if the image itself is smaller.
void DecodeBC7Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* dest)
{
    float pixels[16][4];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC7Block(pixels, source);
            // Block (2, 1), pixel 6 lands in row 4 + 1 = 5 and column 8 + 2 = 10. The offset is
            // computed in 64 bits so that large images do not overflow it.
            for (int p = 0; p < 16; ++p)
                FloatColorToRGBA32(dest + ((int64_t(by) * 4 + p / 4) * destWidth + int64_t(bx) * 4 + p % 4) * 4, pixels[p]);
        }
    }
}

// Same walk and same space requirement as DecodeBC7Blocks, but the pixel size follows destFormat:
// 16 bytes for RGBAFloat, 8 for RGBAHalf and 4 for any other value.
void DecodeBC6HBlocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* dest, TextureFormat destFormat)
{
    float pixels[16][4];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC6HBlock(pixels, source);
            for (int p = 0; p < 16; ++p)
            {
                // Counted in pixels, not bytes, because each branch below scales it by its own
                // pixel size.
                int64_t pixel = (int64_t(by) * 4 + p / 4) * destWidth + int64_t(bx) * 4 + p % 4;
                if (destFormat == TextureFormat::RGBAFloat)
                    std::memcpy(dest + pixel * 16, pixels[p], 16);
                else if (destFormat == TextureFormat::RGBAHalf)
                {
                    uint16_t half[4];
                    for (int c = 0; c < 4; ++c)
                        half[c] = FloatToHalf(pixels[p][c]);
                    std::memcpy(dest + pixel * 8, half, 8);
                }
                else
                    FloatColorToRGBA32(dest + pixel * 4, pixels[p]);
            }
        }
    }
}
