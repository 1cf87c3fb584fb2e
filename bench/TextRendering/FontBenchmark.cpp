// The font engine against FreeType and fontconfig called directly, in the same run:
//   - a cold dynamic font rendering 2,000 distinct characters of DejaVu Sans at sizes 12 to 48 on
//     the recording device (face lookup, rasterising, packing, growth and sub-uploads) against
//     FT_Set_Char_Size and FT_Load_Char(FT_LOAD_RENDER) on the same face and characters;
//   - 1,000,000 lookups in a 500-character cache against std::lower_bound over the same keys;
//   - the first listing of the installed fonts against a cold fc-list over the same folder.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

// POSIX leaves the declaration of environ to the program. Only the rm child below inherits it;
// fc-list gets an environment built by hand.
extern char** environ;

namespace
{
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kFontFolder[] = "/usr/share/fonts";
const int kCharacterCount = 2000;
const int kSmallestSize = 12;
// Also the number of requests in a pass: both rendering benchmarks run s from 0 to 36 and render
// at kSmallestSize + s, so s must stay a valid index into bySize.
const int kSizeCount = 37;  // 12 to 48

std::vector<uint8_t> ReadFile(const char* path)
{
    // A file that can't be opened gives an empty vector rather than an error. The rendering
    // benchmarks notice it later, through an empty codes list or a face that fails to open.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The first 2,000 codes from the space up that the face has a glyph for.
std::vector<uint16_t> CharactersOfFace(FT_Library library, const std::vector<uint8_t>& data)
{
    std::vector<uint16_t> codes;
    FT_Face face = nullptr;
    // FreeType reads a memory face in place and doesn't copy the bytes, so data has to outlive the
    // face.
    if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face) != 0)
        return codes;
    // The bound keeps every code within uint16_t. Glyph index 0 is the missing glyph, so codes
    // that map to it are passed over; a face with too few glyphs returns a shorter list.
    for (uint32_t code = 32; code < 0xFFFF && int(codes.size()) < kCharacterCount; ++code)
        if (FT_Get_Char_Index(face, code) != 0)
            codes.push_back(uint16_t(code));
    FT_Done_Face(face);
    return codes;
}

// Each character at one size: character i at 12 + i mod 37, requested size by size.
std::vector<std::vector<uint16_t>> CharactersBySize(const std::vector<uint16_t>& codes)
{
    std::vector<std::vector<uint16_t>> bySize(kSizeCount);
    // Dealing the codes out in turn mixes simple and complex glyphs in each size. Of 2,000 codes,
    // sizes 12 and 13 get 55 each and the other 35 sizes get 54.
    for (size_t i = 0; i < codes.size(); ++i)
        bySize[i % kSizeCount].push_back(codes[i]);
    return bySize;
}

// Setup shared by the font benchmarks. The recording device is installed before the font engine
// starts, and data is read before the codes are collected from it. data then has to stay
// unchanged, since the direct FreeType face is opened on these same bytes.
struct FontFixture
{
    FontFixture()
    {
        texturetest::EnsureTextureEnvironment();
        texturetest::ResetTextureCaps();
        device = new RecordingGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        InitializeFontEngine();
        data = ReadFile(kDejaVuSans);
        FT_Init_FreeType(&library);
        codes = CharactersOfFace(library, data);
        bySize = CharactersBySize(codes);
    }
    RecordingGfxDevice* device = nullptr;
    FT_Library library = nullptr;
    std::vector<uint8_t> data;
    std::vector<uint16_t> codes;
    std::vector<std::vector<uint16_t>> bySize;
};

FontFixture& Fixture()
{
    // Built on the first call. The benchmarks call Fixture() ahead of their timed loops, so the
    // setup is never part of a measurement.
    static FontFixture fixture;
    return fixture;
}

// Makes a dynamic font from the file bytes with a new texture of its own, so nothing rendered for
// an earlier font can be reused. The caller destroys both the font and the texture.
Font* NewDejaVuFont(const std::vector<uint8_t>& data)
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetName("DejaVu Sans");
    font->m_FontSize = 16;
    font->m_Texture = NewObject<Texture2D>();
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.m_FontNames.push_back(core::string("DejaVu Sans"));
    impl.m_FontData.assign(reinterpret_cast<const char*>(data.data()), reinterpret_cast<const char*>(data.data()) + data.size());
    // Comes last, so that loading finds the names, the font data and the texture already in place.
    font->AwakeFromLoad(kDidLoadFromDisk);
    return font;
}

void BM_DynamicFontFromColdTexture(benchmark::State& state)
{
    FontFixture& f = Fixture();
    // Catches both a missing file and a face with fewer than 2,000 usable codes, so a reported
    // time always stands for the full set.
    if (f.codes.size() != size_t(kCharacterCount))
    {
        state.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        Font* font = NewDejaVuFont(f.data);
        f.device->ClearCalls();
        state.ResumeTiming();
        // One request per size, from bySize[0] at 12 to bySize[36] at 48, in the same order as the
        // direct FreeType loop.
        for (int s = 0; s < kSizeCount; ++s)
            benchmark::DoNotOptimize(font->GetImpl().RequestCharactersInTexture(f.bySize[s].data(), int32_t(f.bySize[s].size()),
                                                                                 kSmallestSize + s, 0, nullptr, 1.0f));
        state.PauseTiming();
        // The texture is reached through the font, so its pointer is taken before the font is
        // destroyed.
        Texture2D* texture = static_cast<Texture2D*>(font->m_Texture.Get());
        DestroySingleObject(font);
        DestroySingleObject(texture);
        state.ResumeTiming();
    }
}

void BM_FreeTypeRenderDirectly(benchmark::State& state)
{
    FontFixture& f = Fixture();
    FT_Face face = nullptr;
    // The face is opened once, outside the timed loop, so this side measures only sizing and
    // rasterising.
    if (FT_New_Memory_Face(f.library, f.data.data(), FT_Long(f.data.size()), 0, &face) != 0)
    {
        state.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
        return;
    }
    for (auto _ : state)
        for (int s = 0; s < kSizeCount; ++s)
        {
            // Sizes are in 26.6 fixed point, so 12 becomes 768. A width of 0 means the same as the
            // height, and at 72 dpi one point is one pixel.
            FT_Set_Char_Size(face, 0, FT_F26Dot6(kSmallestSize + s) * 64, 72, 72);
            for (uint16_t code : f.bySize[s])
            {
                // Each load overwrites the face's single glyph slot, so no bitmap is kept, packed
                // or copied.
                FT_Load_Char(face, code, FT_LOAD_RENDER);
                benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
        }
    FT_Done_Face(face);
}

// A static font of 500 characters; the lookups cycle through them.
const int kCachedCharacters = 500;
const int kLookups = 1000000;

void BM_CharacterCacheLookups(benchmark::State& state)
{
    Fixture();
    Font* font = NewObject<Font>();
    font->Reset();
    font->m_FontSize = 16;
    for (int i = 0; i < kCachedCharacters; ++i)
    {
        CharacterInfo record;
        record.index = uint32_t(32 + i * 3);
        record.advance = float(i % 7 + 1);
        font->GetImpl().m_CharacterRects.push_back(record);
    }
    // Called once all the records are in, so that loading sees the complete character list.
    font->AwakeFromLoad(kDidLoadFromDisk);
    FontImpl& impl = font->GetImpl();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // 7 and 500 share no factor, so the lookups visit all 500 characters before repeating, and
        // not in storage order: i = 0 asks for 32, i = 1 for 53 and i = 72 for 44. Every lookup
        // hits.
        for (int i = 0; i < kLookups; ++i)
            sum += impl.GetCharacterAdvance(uint32_t(32 + (i * 7 % kCachedCharacters) * 3), 16, 0);
        benchmark::DoNotOptimize(sum);
    }
    DestroySingleObject(font);
}

void BM_LowerBoundLookups(benchmark::State& state)
{
    std::vector<CharacterInfo> keys;
    for (int i = 0; i < kCachedCharacters; ++i)
    {
        CharacterInfo record;
        record.index = uint32_t(32 + i * 3);
        record.size = 16;
        record.advance = float(i % 7 + 1);
        keys.push_back(record);
    }
    // std::lower_bound needs keys sorted by this comparison. They are pushed in ascending index
    // with equal size and style, so no sort is needed.
    CharacterInfoLess less;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kLookups; ++i)
        {
            CharacterInfo key;
            key.index = uint32_t(32 + (i * 7 % kCachedCharacters) * 3);
            key.size = 16;
            key.style = 0;
            auto found = std::lower_bound(keys.begin(), keys.end(), key, less);
            // lower_bound gives the first entry not less than the key, which may be a larger one.
            // The second test confirms equality, and the end test has to come before the
            // dereference.
            sum += found != keys.end() && !less(key, *found) ? found->advance : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FirstInstalledFontNames(benchmark::State& state)
{
    Fixture();
    SetOSFontRoot(kFontFolder);
    // The clock is never paused here, so tearing down the previous registry counts towards the
    // time.
    for (auto _ : state)
    {
        // A new registry: the first listing walks the folder and opens every face.
        DestroyOSFontMap();
        dynamic_array<core::string> names(kMemTempAlloc);
        GetOSInstalledFontNames(names);
        benchmark::DoNotOptimize(names.size());
    }
}

// fc-list over the same folder with an empty cache of its own, as its first listing.
void BM_FontconfigListColdCache(benchmark::State& state)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char folder[] = "/tmp/tovan-fc-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string config = std::string(folder) + "/fonts.conf";
    const std::string cache = std::string(folder) + "/cache";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // fc-list reads it.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << kFontFolder << "</dir><cachedir>" << cache
                          << "</cachedir></fontconfig>\n";
    const std::string variable = "FONTCONFIG_FILE=" + config;
    std::vector<std::string> environment = {variable, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    // envp only points into the strings of environment, which must therefore stay alive and
    // unchanged until the last spawn.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = "/usr/bin/fc-list";
    char* argv[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output. Sending it to /dev/null keeps the cost of
    // printing the list out of the comparison.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    for (auto _ : state)
    {
        // Each iteration has to start without a cache, so the one the previous run wrote is
        // deleted while the clock is stopped. On the first iteration there is none, which rm -rf
        // accepts.
        state.PauseTiming();
        const std::string removeCache = cache;
        char* removeArgv[] = {const_cast<char*>("/bin/rm"), const_cast<char*>("-rf"), const_cast<char*>(removeCache.c_str()), nullptr};
        pid_t remover = 0;
        // Waiting ensures the deletion has finished before timing resumes.
        if (posix_spawn(&remover, "/bin/rm", nullptr, nullptr, removeArgv, environ) == 0)
            waitpid(remover, nullptr, 0);
        state.ResumeTiming();
        pid_t child = 0;
        if (posix_spawn(&child, program, &actions, nullptr, argv, envp.data()) != 0)
        {
            // SkipWithError doesn't leave the loop by itself, so the break is needed.
            state.SkipWithError("fc-list cannot be started");
            break;
        }
        // The time covers the whole life of the process, its start included.
        waitpid(child, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}
} // namespace

// UseRealTime also adds "/real_time" to the reported name, which the comparisons in main rely on.
// For fc-list wall time is essential, since the work happens in another process.
BENCHMARK(BM_DynamicFontFromColdTexture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreeTypeRenderDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CharacterCacheLookups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LowerBoundLookups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstInstalledFontNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontconfigListColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadId();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    // The ratios below look results up by name, so the benchmarks have to run first.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal of the rendering line is a fraction of FreeType's rate: at least 0.7, i.e. a time
    // ratio of at most 1 / 0.7.
    reporter.Bandwidth("BM_DynamicFontFromColdTexture/real_time", "BM_FreeTypeRenderDirectly/real_time", FractionGoal::AtLeast(0.7));
    reporter.TimeRatio("BM_CharacterCacheLookups/real_time", "BM_LowerBoundLookups/real_time", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_FirstInstalledFontNames/real_time", "BM_FontconfigListColdCache/real_time", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
