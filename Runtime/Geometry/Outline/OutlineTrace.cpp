// Alpha outline tracing: corner grids, boundary following, erasing traced regions, reducing each
// path to its corners and pushing it outwards.
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <emmintrin.h>

namespace
{
const int32_t kDirections[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
const float kAutoSimplificationFactor = 0.00040690103f;
const float kMinPathArea = 4.0f;
const float kAutoHoleAreaFraction = 0.25f;

int32_t Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The direction table's index of each (sign dx + 1, sign dy + 1); -1 for the zero vector.
const int8_t kDirectionOfSigns[3][3] = {{1, 0, 7}, {2, -1, 6}, {3, 4, 5}};

// Index of (sign dx, sign dy) in the direction table; -1 for the zero vector.
int32_t DirectionOf(float dx, float dy)
{
    return kDirectionOfSigns[Sign(dx) + 1][Sign(dy) + 1];
}

// Pixel masks as rows of 64-bit words, bit x of a row being pixel x.
struct PixelRows
{
    int32_t width = 0;
    int32_t height = 0;
    size_t wordsPerRow = 0;
    dynamic_array<uint64_t> words = dynamic_array<uint64_t>(kMemTempAlloc);

    bool Resize(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        wordsPerRow = (size_t(w) + 63) / 64;
        words.resize_initialized(wordsPerRow * size_t(h), 0);
        return words.size() == wordsPerRow * size_t(h);
    }
    uint64_t* Row(int32_t y) { return words.data() + wordsPerRow * size_t(y); }
    const uint64_t* Row(int32_t y) const { return words.data() + wordsPerRow * size_t(y); }
    // Bits past the last pixel of a row.
    uint64_t LastWordMask() const { return (width & 63) == 0 ? ~uint64_t(0) : (uint64_t(1) << (width & 63)) - 1; }
};

// row | row moved one pixel left | one pixel right, within the row.
void SpreadAlongRow(const uint64_t* row, uint64_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t carryIn = i > 0 ? row[i - 1] >> 63 : 0;
        const uint64_t carryOut = i + 1 < count ? row[i + 1] << 63 : 0;
        out[i] |= row[i] | (row[i] << 1) | carryIn | (row[i] >> 1) | carryOut;
    }
}

// Growing the opaque pixels by dilation steps of one pixel to each side sets exactly the pixels
// whose city-block distance to an opaque pixel is at most the dilation. Without any opaque pixel
// every distance is w + h.
void Dilate(PixelRows& opaque, int32_t dilation)
{
    if (dilation < 0)
        return;
    bool any = false;
    for (uint64_t word : opaque.words)
        any = any || word != 0;
    if (!any)
    {
        if (int64_t(opaque.width) + opaque.height <= dilation)
            for (int32_t y = 0; y < opaque.height; ++y)
            {
                uint64_t* row = opaque.Row(y);
                for (size_t i = 0; i < opaque.wordsPerRow; ++i)
                    row[i] = i + 1 < opaque.wordsPerRow ? ~uint64_t(0) : opaque.LastWordMask();
            }
        return;
    }
    PixelRows grown;
    if (!grown.Resize(opaque.width, opaque.height))
        return;
    const int64_t steps = std::min<int64_t>(dilation, int64_t(opaque.width) + opaque.height);
    for (int64_t step = 0; step < steps; ++step)
    {
        for (int32_t y = 0; y < opaque.height; ++y)
        {
            uint64_t* out = grown.Row(y);
            const uint64_t* row = opaque.Row(y);
            for (size_t i = 0; i < opaque.wordsPerRow; ++i)
                out[i] = (y > 0 ? opaque.Row(y - 1)[i] : 0) | (y + 1 < opaque.height ? opaque.Row(y + 1)[i] : 0);
            SpreadAlongRow(row, out, opaque.wordsPerRow);
            out[opaque.wordsPerRow - 1] &= opaque.LastWordMask();
        }
        opaque.words.swap(grown.words);
    }
}

// Bit i set when the alpha byte of pixel i of the 16 RGBA pixels at rgba is above the threshold.
// The alpha bytes are moved to the low byte of each pixel's word and packed into one register, so
// a single unsigned compare tests all 16.
uint32_t OpaqueBitsOf16(const uint8_t* rgba, uint8_t threshold)
{
    const __m128i* p = reinterpret_cast<const __m128i*>(rgba);
    const __m128i a0 = _mm_srli_epi32(_mm_loadu_si128(p + 0), 24);
    const __m128i a1 = _mm_srli_epi32(_mm_loadu_si128(p + 1), 24);
    const __m128i a2 = _mm_srli_epi32(_mm_loadu_si128(p + 2), 24);
    const __m128i a3 = _mm_srli_epi32(_mm_loadu_si128(p + 3), 24);
    const __m128i alpha = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
    // Bytes compare signed: moving both sides by 0x80 orders them as unsigned.
    const __m128i bias = _mm_set1_epi8(char(0x80));
    const __m128i limit = _mm_set1_epi8(char(threshold ^ 0x80));
    return uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(alpha, bias), limit)));
}

// ORs count bits of source into the grid's words from bit offset on.
void OrBitsAt(dynamic_array<uint32_t>& words, int64_t offset, const uint64_t* source, int64_t count)
{
    for (int64_t i = 0; i < count; i += 64)
    {
        uint64_t bits = source[i / 64];
        if (count - i < 64)
            bits &= (uint64_t(1) << (count - i)) - 1;
        if (bits == 0)
            continue;
        const int64_t at = offset + i;
        const int32_t shift = int32_t(at & 31);
        size_t word = size_t(at >> 5);
        // 64 bits moved by up to 31 touch at most three 32-bit words.
        const uint64_t low = bits << shift;
        words[word] |= uint32_t(low);
        if (word + 1 < words.size())
            words[word + 1] |= uint32_t(low >> 32);
        if (shift != 0 && word + 2 < words.size())
            words[word + 2] |= uint32_t(bits >> (64 - shift));
    }
}
}

bool CornerGrid::BuildFromAlpha(const uint8_t* pixels, int32_t w, int32_t h, uint8_t threshold, int32_t dilation)
{
    width = 0;
    height = 0;
    words.clear();
    if (w <= 0 || h <= 0 || pixels == nullptr || (int64_t(w) + 1) * (int64_t(h) + 1) > INT32_MAX)
        return false;
    PixelRows opaque;
    if (!opaque.Resize(w, h))
        return false;
    for (int32_t y = 0; y < h; ++y)
    {
        const uint8_t* alpha = pixels + size_t(y) * size_t(w) * 4 + 3;
        uint64_t* row = opaque.Row(y);
        // A word of 64 pixels gathered in a register before it is stored, 16 pixels at a time
        // while whole groups of 16 remain.
        for (int32_t x0 = 0; x0 < w; x0 += 64)
        {
            const int32_t count = std::min(64, w - x0);
            const uint8_t* a = alpha + size_t(x0) * 4;
            uint64_t bits = 0;
            int32_t i = 0;
            for (; i + 16 <= count; i += 16)
                bits |= uint64_t(OpaqueBitsOf16(a - 3 + size_t(i) * 4, threshold)) << i;
            for (; i < count; ++i)
                bits |= uint64_t(a[size_t(i) * 4] > threshold) << i;
            row[x0 >> 6] = bits;
        }
    }
    if (dilation != 0)
        Dilate(opaque, dilation);

    const int64_t bits = (int64_t(w) + 1) * (int64_t(h) + 1);
    words.resize_initialized(size_t((bits + 31) / 32), 0u);
    if (words.size() != size_t((bits + 31) / 32))
        return false;
    width = w + 1;
    height = h + 1;
    // Corner (x, y) touches the pixels x - 1 and x of the rows y - 1 and y: the two rows' union,
    // spread one bit towards higher x.
    const size_t cornerWords = (size_t(w) + 1 + 63) / 64;
    dynamic_array<uint64_t> corners(cornerWords, uint64_t(0), kMemTempAlloc);
    for (int32_t y = 0; y <= h; ++y)
    {
        for (size_t i = 0; i < cornerWords; ++i)
        {
            const uint64_t above = y > 0 && i < opaque.wordsPerRow ? opaque.Row(y - 1)[i] : 0;
            const uint64_t below = y < h && i < opaque.wordsPerRow ? opaque.Row(y)[i] : 0;
            corners[i] = above | below;
        }
        uint64_t carry = 0;
        for (size_t i = 0; i < cornerWords; ++i)
        {
            const uint64_t next = corners[i] >> 63;
            corners[i] |= (corners[i] << 1) | carry;
            carry = next;
        }
        OrBitsAt(words, int64_t(y) * width, corners.data(), int64_t(w) + 1);
    }
    return true;
}

bool CornerGrid::Get(int32_t x, int32_t y) const
{
    const int64_t n = int64_t(x) + int64_t(y) * width;
    return (words[size_t(n >> 5)] >> (n & 31)) & 1u;
}

void CornerGrid::Set(int32_t x, int32_t y)
{
    const int64_t n = int64_t(x) + int64_t(y) * width;
    words[size_t(n >> 5)] |= 1u << (n & 31);
}

void CornerGrid::Clear(int32_t x, int32_t y)
{
    const int64_t n = int64_t(x) + int64_t(y) * width;
    words[size_t(n >> 5)] &= ~(1u << (n & 31));
}

void CornerGrid::Toggle(int32_t x, int32_t y)
{
    const int64_t n = int64_t(x) + int64_t(y) * width;
    words[size_t(n >> 5)] ^= 1u << (n & 31);
}

void CornerGrid::ToggleRun(int64_t first, int64_t count)
{
    while (count > 0)
    {
        const int32_t shift = int32_t(first & 31);
        const int64_t take = std::min<int64_t>(count, 32 - shift);
        const uint32_t mask = take == 32 ? ~0u : ((1u << take) - 1) << shift;
        words[size_t(first >> 5)] ^= mask;
        first += take;
        count -= take;
    }
}

int64_t CornerGrid::FindFirstSet(int64_t from) const
{
    const int64_t bitCount = int64_t(width) * height;
    if (from < 0)
        from = 0;
    if (from >= bitCount)
        return -1;
    size_t word = size_t(from >> 5);
    uint32_t bits = words[word] & (~0u << (from & 31));
    while (bits == 0)
    {
        if (++word >= words.size())
            return -1;
        bits = words[word];
    }
    const int64_t n = int64_t(word) * 32 + __builtin_ctz(bits);
    return n < bitCount ? n : -1;
}

bool OutlineGenerator::PrepareGrids(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold, int32_t dilation)
{
    m_StartCursor = 0;
    m_Working.BuildFromAlpha(pixels, width, height, alphaThreshold, dilation);
    m_Reference = m_Working;
    return m_Working.width != 0;
}

// The direction of the next set corner round (cx, cy), sweeping from just past direction back;
// -1 when there is none.
static int32_t NextCornerDirection(const CornerGrid& grid, int32_t cx, int32_t cy, int32_t back)
{
    for (int32_t j = 1; j <= 8; ++j)
    {
        const int32_t k = (back + j) & 7;
        const int32_t x = cx + kDirections[k][0], y = cy + kDirections[k][1];
        if (grid.Contains(x, y) && grid.Get(x, y))
            return k;
    }
    return -1;
}

bool OutlineGenerator::FindNextCorner(const Vector2f& previous, const Vector2f& current, Vector2f& next) const
{
    const int32_t cx = int32_t(current.x), cy = int32_t(current.y);
    const int32_t back = DirectionOf(float(int32_t(previous.x) - cx), float(int32_t(previous.y) - cy));
    next = Vector2f(-1.0f, -1.0f);
    const int32_t k = back < 0 ? -1 : NextCornerDirection(m_Working, cx, cy, back);
    if (k < 0)
        return false;
    next = Vector2f(float(cx + kDirections[k][0]), float(cy + kDirections[k][1]));
    return true;
}

void OutlineGenerator::ErasePath(const OutlinePoints& path)
{
    const size_t n = path.size();
    if (n == 0)
        return;
    auto toggleRow = [this](int32_t row, int32_t a, int32_t b) {
        if (row < 0 || row >= m_Working.height)
            return;
        const int32_t from = std::max(std::min(a, b), 0), to = std::min(std::max(a, b), m_Working.width);
        if (from < to)
            m_Working.ToggleRun(int64_t(row) * m_Working.width + from, to - from);
    };
    const int32_t referenceX = int32_t(path[0].x);
    int32_t rowBefore = int32_t(path[n - 1].y);
    size_t i = 0;
    for (;;)
    {
        int32_t curX = int32_t(path[i].x), curY = int32_t(path[i].y);
        ++i;
        for (; i < n && int32_t(path[i].y) == curY; ++i)
        {
            const int32_t x = int32_t(path[i].x);
            if ((x > curX && rowBefore < curY) || (x < curX && rowBefore > curY))
                curX = x;
        }
        toggleRow(curY, curX, referenceX);
        if (i == n)
            break;
        if (rowBefore != curY && int32_t(path[i].y) == rowBefore)
            toggleRow(curY, curX, referenceX);
        rowBefore = curY;
    }
    for (const OutlinePoint& p : path)
        if (m_Working.Contains(int32_t(p.x), int32_t(p.y)))
            m_Working.Clear(int32_t(p.x), int32_t(p.y));
}

bool OutlineGenerator::TraceNextPath(TracedPath& out)
{
    // A boundary walk visits each corner a bounded number of times; the limit only guards
    // against a walk that never closes.
    const int64_t stepLimit = int64_t(m_Working.width) * m_Working.height * 8 + 8;
    for (;;)
    {
        const int64_t start = m_Working.FindFirstSet(m_StartCursor);
        if (start < 0)
        {
            m_StartCursor = int64_t(m_Working.width) * m_Working.height;
            return false;
        }
        m_StartCursor = start;
        const int32_t sx = int32_t(start % m_Working.width), sy = int32_t(start / m_Working.width);
        out.sign = m_Reference.Get(sx, sy) ? kOutlineSolid : kOutlineHole;
        out.points.clear();
        // The walk in whole corners: the way back from the start is the step to its left, and
        // from every later corner the opposite of the step that reached it.
        int32_t cx = sx, cy = sy, back = 0;
        float area = 0.0f;
        for (int64_t step = 0; step < stepLimit; ++step)
        {
            out.points.push_back(OutlinePoint(float(cx), float(cy)));
            const int32_t k = NextCornerDirection(m_Working, cx, cy, back);
            if (k < 0)
                break;
            const int32_t nx = cx + kDirections[k][0], ny = cy + kDirections[k][1];
            area += (float(cx) * float(ny) - float(cy) * float(nx)) * 0.5f;
            if (nx == sx && ny == sy)
                break;
            cx = nx;
            cy = ny;
            back = (k + 4) & 7;
        }
        ErasePath(out.points);
        if (std::fabs(area) < kMinPathArea)
            continue;
        if ((out.sign == kOutlineSolid && area < 0.0f) || (out.sign == kOutlineHole && area > 0.0f))
            std::reverse(out.points.begin(), out.points.end());
        out.area = std::fabs(area);
        return true;
    }
}

void Outline::ReduceAtCorners(float offset)
{
    const int32_t n = Count();
    if (n == 0)
        return;
    dynamic_array<int32_t> corners(kMemTempAlloc);
    corners.push_back(0);
    int32_t run = -1;
    uint32_t flags = 0;
    for (int32_t index = 0; index < n; ++index)
    {
        const OutlinePoint& a = points[size_t(index)];
        const OutlinePoint& b = At(index + 1);
        const int32_t d = DirectionOf(a.x - b.x, a.y - b.y);
        if (d < 0)
            continue;
        flags |= 1u << d;
        if (run < 0)
        {
            run = d;
            continue;
        }
        // Fewer than three directions seen: clearing the lowest set bit twice leaves nothing.
        const uint32_t withoutLowest = flags & (flags - 1);
        if ((d == run || d == (run + 1) % 8 || d == (run + 7) % 8) && (withoutLowest & (withoutLowest - 1)) == 0)
            continue;
        flags = 0;
        corners.push_back(index);
        run = -1;
    }

    dynamic_array<int32_t> kept(kMemTempAlloc);
    dynamic_array<DeviationSpan> pending(kMemTempAlloc);
    for (size_t c = 0; c + 1 < corners.size(); ++c)
        SplitByDeviation(kept, corners[c], corners[c + 1], pending);
    SplitByDeviation(kept, corners.back(), corners[0], pending);
    OutlinePoints reduced(kMemGeometry);
    reduced.reserve(kept.size());
    for (int32_t index : kept)
        reduced.push_back(points[size_t(index)]);
    points.swap(reduced);

    if (Count() <= 2)
        return;
    for (int32_t i = 0; i < Count(); ++i)
        ComputeNormal(i);
    for (OutlinePoint& p : points)
    {
        p.x += offset * p.normalX;
        p.y += offset * p.normalY;
    }
}

// Recursion made explicit: spans are taken depth-first, the first half before the second, so
// kept receives the same order as the recursive split.
void Outline::SplitByDeviation(dynamic_array<int32_t>& kept, int32_t a, int32_t b, dynamic_array<DeviationSpan>& pending) const
{
    typedef DeviationSpan Span;
    pending.clear();
    pending.push_back(Span{a, b});
    const int32_t n = Count();
    while (!pending.empty())
    {
        const Span span = pending.back();
        pending.pop_back();
        if (span.from == span.to || span.to == Wrap(span.from + 1))
        {
            kept.push_back(span.to);
            continue;
        }
        const OutlinePoint& A = points[size_t(span.from)];
        const OutlinePoint& B = points[size_t(span.to)];
        const float ey = A.y - B.y, ex = B.x - A.x;
        float largest = -1.0f;
        int32_t farthest = span.from;
        for (int32_t k = span.from;; k = (k + 1 == n) ? 0 : k + 1)
        {
            const OutlinePoint& p = points[size_t(k)];
            const float deviation = std::fabs(p.x * ey + p.y * ex - A.x * ey - A.y * ex);
            if (deviation > largest)
            {
                largest = deviation;
                farthest = k;
            }
            if (k == span.to)
                break;
        }
        const float threshold = float(std::max(0.5 * std::fabs(double(ex)), 0.5 * std::fabs(double(ey))));
        if (largest > threshold)
        {
            pending.push_back(Span{farthest, span.to});
            pending.push_back(Span{span.from, farthest});
        }
        else
            kept.push_back(span.to);
    }
}

float OutlineGenerator::ComputeAutoSimplification(float totalSignedArea, float factor) const
{
    float sum = 0.0f;
    for (const Outline& outline : m_Outlines)
        sum += outline.sign == kOutlineHole ? 2.0f : float(outline.Count() - 2);
    const float result = 1.0f - totalSignedArea * factor / sum;
    // No outline to weigh the area against: nothing is simplified.
    if (!(result > 0.0f))
        return 0.0f;
    return result < 1.0f ? result : 1.0f;
}

void OutlineGenerator::GenerateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
    bool keepHoles, float simplification, float offset, int32_t dilation, int32_t mode)
{
    if (!PrepareGrids(pixels, width, height, alphaThreshold, dilation))
        return;
    const bool automatic = simplification < 0.0f;
    const float imageArea = float(width) * float(height);
    float totalSignedArea = 0.0f;
    TracedPath path;
    while (TraceNextPath(path))
    {
        if (path.sign == kOutlineHole && (!keepHoles || (automatic && path.area < kAutoHoleAreaFraction * imageArea)))
            continue;
        totalSignedArea += path.sign == kOutlineHole ? -path.area : path.area;
        Outline& outline = m_Outlines.emplace_back();
        outline.points.swap(path.points);
        outline.width = width;
        outline.height = height;
        outline.sign = path.sign;
        outline.area = path.area;
        if (outline.Count() > 2)
            outline.ReduceAtCorners(offset);
        outline.ComputeBounds();
        outline.savedPoints = outline.points;
    }
    const float used = automatic ? ComputeAutoSimplification(totalSignedArea, kAutoSimplificationFactor) : simplification;
    for (Outline& outline : m_Outlines)
    {
        outline.Simplify(mode, used);
        for (OutlinePoint& p : outline.points)
        {
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
}
