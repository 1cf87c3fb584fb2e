// Text layout against Dear ImGui's text rendering, in the same run:
//   - laying out and meshing a 2,000-character paragraph wrapped at 400 pixels on a font of fixed
//     metrics, without the cache (the generator's layout and mesh build, as a missed request runs
//     them), against ImFont::RenderText of the same string into an ImDrawList with the glyphs
//     already rasterised;
//   - a cache hit of TextMeshGenerator::Get among 1,000 live entries against an
//     std::unordered_map lookup on the same key.
#include <benchmark/benchmark.h>
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Modules/TextRendering/Generator/TextLayout.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextFormatChange.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const float kWrapWidth = 400.0f;

// A font whose answers are constants: no rasterising, no texture growth and no real lookup, so the
// benchmarks time layout, mesh building and the cache alone. At an advance of 6, 66 characters
// make 396 and still fit the wrap width of 400; a 67th would reach 402.
class FixedFont final : public TextFontSource
{
public:
    int32_t GetFontSize() const override { return 10; }
    float GetAscent() const override { return 8.0f; }
    float GetDescent() const override { return -2.0f; }
    float GetLineSpacing() const override { return 12.0f; }
    bool IsDynamic() const override { return true; }
    int32_t GetCharacterPadding() const override { return 1; }
    void GetTextureSize(int32_t& width, int32_t& height) const override { width = height = 256; }
    void GetCharacterRects(uint32_t, int32_t, uint32_t, Rectf& vert, Rectf& uv, float, bool& flipped, uint32_t*) override
    {
        // The height is negative, so the glyph runs from 8 down to -2, matching the ascent and
        // descent above.
        vert = Rectf(0.0f, 8.0f, 6.0f, -10.0f);
        uv = Rectf(0.0f, 0.0f, 0.05f, 0.05f);
        flipped = false;
    }
    float GetCharacterAdvance(uint32_t, int32_t, uint32_t, uint32_t*, float) override { return 6.0f; }
    // There is nothing to rasterise, so every request succeeds at once.
    bool RequestCharactersInTexture(const uint16_t*, int32_t, int32_t, uint32_t, const dynamic_array<TextFormatChange, 16>*, float) override
    {
        return true;
    }
    const dynamic_array<KerningEntry>& GetKerningValues() const override { return kerning; }
    // Stays empty, so no pair is kerned. It is a member because GetKerningValues returns a
    // reference to it.
    dynamic_array<KerningEntry> kerning = dynamic_array<KerningEntry>(kMemTempAlloc);
};

std::string Paragraph()
{
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do"};
    std::string text;
    // The loop stops at or past 2,000 and the resize cuts the rest. One round of the ten words
    // with their spaces is 62 characters, so 32 rounds give 1,984; three more words reach 2,002,
    // and the text ends in "dolo".
    for (int i = 0; text.size() < 2000; ++i)
    {
        text += words[i % 10];
        text += ' ';
    }
    text.resize(2000);
    return text;
}

void BM_TextLayoutParagraph(benchmark::State& state)
{
    texturetest::EnsureTextureEnvironment();
    FixedFont font;
    const std::string text = Paragraph();
    // The text is plain ASCII, so each char widens to exactly one UTF-16 unit.
    const std::vector<uint16_t> units(text.begin(), text.end());
    // Four vertices per character and one spare quad: 8,004 for 2,000 characters. The buffer is
    // allocated once and reused, which keeps its allocation out of the timing.
    dynamic_array<UIVertex> vertices(4 * (units.size() + 1), kMemTempAlloc);
    Mesh* mesh = NewObject<Mesh>();
    TextLayoutSettings settings;
    settings.widthLimit = kWrapWidth;
    for (auto _ : state)
    {
        // A new layout each time, so no result carries over. Prepare goes before Run, and the mesh
        // is built from the layout and vertices that Run leaves.
        TextLayout layout(font, units.data(), int32_t(units.size()), settings, vertices);
        layout.Prepare();
        benchmark::DoNotOptimize(layout.Run());
        // The generator's own mesh build, as a new entry gets it: position, colour and uv0 into
        // the mesh (Dear ImGui's draw list takes position, uv and colour too), and the triangles.
        mesh->Clear(false);
        TextMeshGenerator::BuildMesh(*mesh, layout, vertices);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    DestroySingleObject(mesh);
}

void BM_ImGuiRenderText(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The glyphs are rasterised into the atlas before the timed loop.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    // Building the atlas adds the default font if none was added, so Fonts[0] exists only after
    // the call above.
    ImFont* font = io.Fonts->Fonts[0];
    // The draw list is used outside an ImGui frame, so the shared data it needs is filled in by
    // hand.
    ImDrawListSharedData shared;
    shared.Font = font;
    shared.FontSize = font->FontSize;
    shared.TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
    ImDrawList list(&shared);
    const std::string text = Paragraph();
    // Large enough that no line is clipped. RenderText skips text outside the clip rectangle,
    // which would make it do less work than the layout it is compared with.
    const ImVec4 clip(0.0f, 0.0f, 100000.0f, 100000.0f);
    for (auto _ : state)
    {
        // The reset keeps the buffers' capacity, so later iterations hardly allocate, but it
        // empties the clip and texture stacks, which are therefore pushed again.
        list._ResetForNewFrame();
        list.PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
        list.PushTextureID(io.Fonts->TexID);
        font->RenderText(&list, font->FontSize, ImVec2(0.0f, 0.0f), 0xFFFFFFFF, clip, text.data(), text.data() + text.size(), kWrapWidth, false);
        benchmark::DoNotOptimize(list.VtxBuffer.Size);
    }
    ImGui::DestroyContext();
}

const int kLiveEntries = 1000;

void BM_GeneratorCacheHit(benchmark::State& state)
{
    texturetest::EnsureTextureEnvironment();
    FixedFont font;
    std::vector<TextMeshRequest> requests(kLiveEntries);
    // Fills the cache before timing. Each text differs, so the 1,000 requests make separate
    // entries, and the timed loop repeats the same request objects.
    for (int i = 0; i < kLiveEntries; ++i)
    {
        requests[size_t(i)].text = ("text number " + std::to_string(i)).c_str();
        TextMeshGenerator::Get(requests[size_t(i)], nullptr, &font);
    }
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextMeshGenerator::Get(requests[size_t(i)], nullptr, &font));
        // Cycling through all the entries averages the cost over their positions, which matters
        // for a linear scan.
        i = (i + 1) % kLiveEntries;
    }
    // Done while the local font that the entries were made with still exists.
    TextMeshGenerator::Flush();
}

// The baseline hashes and compares the text alone, with the same 1,000 strings visited in the same
// order.
void BM_UnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<std::string> keys;
    for (int i = 0; i < kLiveEntries; ++i)
    {
        keys.push_back("text number " + std::to_string(i));
        map[keys.back()] = i;
    }
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[size_t(i)]));
        i = (i + 1) % kLiveEntries;
    }
}
} // namespace

BENCHMARK(BM_TextLayoutParagraph)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ImGuiRenderText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GeneratorCacheHit)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kNanosecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadId();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TextLayoutParagraph/real_time", "BM_ImGuiRenderText/real_time", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_GeneratorCacheHit/real_time", "BM_UnorderedMapLookup/real_time",
                       TimeGoal::None("the cache's scan is linear over its entries, a hash index is optional"));
    benchmark::Shutdown();
    return 0;
}
