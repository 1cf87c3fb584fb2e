// UTF-8 to UTF-16 and UTF-16 to UTF-8 over 64 MiB of mixed text (ASCII and 2-, 3- and 4-byte
// sequences) through the engine's converters against glibc's iconv on the same input, in the same
// run. The "ratio" counter is our time over iconv's; the goal is at most 1.5 each way.
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
const size_t kTextBytes = 64u << 20;
const double kGoalRatio = 1.5;

// Code points from a fixed generator: about half ASCII, the rest spread over the longer forms.
std::vector<uint32_t> MakeCodePoints()
{
    std::vector<uint32_t> points;
    uint32_t seed = 2463534242u;
    size_t bytes = 0;
    // The longest form adds 4 bytes, so stopping here leaves the UTF-8 text 1 to 4 bytes short of
    // kTextBytes, never over it. At about 1.9 bytes per code point that is some 35 million points.
    while (bytes < kTextBytes - 4)
    {
        // A xorshift step: the seed must not be zero, because zero would only produce zero again.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const uint32_t pick = seed % 10;
        uint32_t point;
        size_t length;
        // The four ranges end at 0x7E, 0x7FF, 0xD7FF and 0x10FFFF, so each point takes exactly the
        // UTF-8 length set beside it.
        if (pick < 5)
            point = 0x20 + seed % 0x5F, length = 1;
        else if (pick < 7)
            point = 0x80 + seed % 0x780, length = 2;
        else if (pick < 9)
            point = 0x800 + seed % 0xD000, length = 3;  // stays below the surrogates
        else
            point = 0x10000 + seed % 0x100000, length = 4;
        points.push_back(point);
        bytes += length;
    }
    return points;
}

std::vector<uint8_t> ToUTF8(const std::vector<uint32_t>& points)
{
    // Sized for the longest form; the converter moves dst forward, and its final position gives
    // the real length.
    std::vector<uint8_t> bytes(4 * points.size());
    const uint32_t* src = points.data();
    uint8_t* dst = bytes.data();
    (void)ConvertUTF32ToUTF8(src, src + points.size(), dst, bytes.data() + bytes.size());
    bytes.resize(size_t(dst - bytes.data()));
    return bytes;
}

// Well-formed UTF-16 with surrogate pairs, so that iconv reads the same text ours does.
std::vector<uint16_t> ToUTF16(const std::vector<uint32_t>& points)
{
    std::vector<uint16_t> units;
    units.reserve(points.size() * 2);
    for (uint32_t point : points)
    {
        if (point < 0x10000)
        {
            units.push_back(uint16_t(point));
            continue;
        }
        // For 0x1F600 this leaves 0xF600: the upper ten bits, 0x3D, give the high unit 0xD83D, and
        // the lower ten, 0x200, give the low unit 0xDE00.
        point -= 0x10000;
        units.push_back(uint16_t(0xD800 + (point >> 10)));
        units.push_back(uint16_t(0xDC00 + (point & 0x3FF)));
    }
    return units;
}

const std::vector<uint32_t>& CodePoints()
{
    // Built on the first call and shared by both benchmarks, so both directions convert the same
    // text.
    static const std::vector<uint32_t> points = MakeCodePoints();
    return points;
}

bool IconvAll(iconv_t cd, const void* source, size_t sourceBytes, void* target, size_t targetBytes)
{
    char* in = const_cast<char*>(static_cast<const char*>(source));
    char* out = static_cast<char*>(target);
    // The null arguments put the descriptor back in its initial state, so that nothing carries
    // over from the previous iteration.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv moves the pointers and lowers the counts, which are local copies here. It returns
    // size_t(-1) for malformed input and also when the target is full.
    return iconv(cd, &in, &sourceBytes, &out, &targetBytes) != size_t(-1);
}

// sourceBytes is the input's length in bytes, not in code units. It is counted twice in the bytes
// processed because each iteration converts the text once on each side.
template<class Ours, class Reference>
void Compare(benchmark::State& state, size_t sourceBytes, Ours ours, Reference reference)
{
    double ourTime = 0.0, referenceTime = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!ours())
            state.SkipWithError("our conversion failed");
        auto middle = std::chrono::steady_clock::now();
        if (!reference())
            state.SkipWithError("iconv failed");
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        referenceTime += std::chrono::duration<double>(end - middle).count();
    }
    const double runs = double(state.iterations());
    const double ratio = ourTime / referenceTime;
    state.counters["ours_ms"] = ourTime * 1e3 / runs;
    state.counters["iconv_ms"] = referenceTime * 1e3 / runs;
    state.counters["ratio"] = ratio;
    state.SetBytesProcessed(int64_t(2 * runs * double(sourceBytes)));
    char label[64];
    std::snprintf(label, sizeof(label), "goal ratio <= %.1f: %s", kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
    state.SetLabel(label);
}

void BM_UTF8ToUTF16(benchmark::State& state)
{
    const std::vector<uint8_t> source = ToUTF8(CodePoints());
    // One unit per source byte is enough: forms of 1, 2 and 3 bytes become one unit, and 4 bytes
    // become two.
    std::vector<uint16_t> target(source.size());
    // Naming the byte order keeps iconv from writing a byte order mark, which a plain UTF-16
    // target would get, and matches uint16_t in memory on a little-endian machine.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    auto ours = [&] {
        const uint8_t* src = source.data();
        uint16_t* dst = target.data();
        return ConvertUTF8ToUTF16(src, src + source.size(), dst, dst + target.size()) == kConversionOK;
    };
    auto reference = [&] { return IconvAll(cd, source.data(), source.size(), target.data(), target.size() * 2); };
    Compare(state, source.size(), ours, reference);
    iconv_close(cd);
}

void BM_UTF16ToUTF8(benchmark::State& state)
{
    const std::vector<uint16_t> source = ToUTF16(CodePoints());
    // A lone unit needs at most 3 bytes and a surrogate pair 4, so four bytes per unit is always
    // enough.
    std::vector<uint8_t> target(source.size() * 4);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    auto ours = [&] {
        const uint16_t* src = source.data();
        uint8_t* dst = target.data();
        return ConvertUTF16ToUTF8(src, src + source.size(), dst, dst + target.size()) == kConversionOK;
    };
    auto reference = [&] { return IconvAll(cd, source.data(), source.size() * 2, target.data(), target.size()); };
    Compare(state, source.size() * 2, ours, reference);
    iconv_close(cd);
}
} // namespace

BENCHMARK(BM_UTF8ToUTF16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF16ToUTF8)->Unit(benchmark::kMillisecond);
