// Reading a 2048 x 2048 RGBA32 Texture2D from its stored bytes (the streamed reader, the path a
// serialized file takes) against a memcpy of its 16 MiB of pixels. Printed: the speed of the read
// relative to the copy (goal: at least 0.5, i.e. at most twice the copy's time).
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kSize = 2048;

struct StoredTexture
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
    size_t pixelBytes = 0;
};

const StoredTexture& Stored()
{
    static StoredTexture* s_Stored = nullptr;
    if (s_Stored == nullptr)
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        s_Stored = new StoredTexture();
        Texture2D* texture = NewObject<Texture2D>();
        if (!texture->InitTexture(kSize, kSize, TextureFormat::RGBA32, 0, 1, -1))
            abort();
        SharedTextureData* data = texture->GetWritableTextureData();
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = uint8_t(i * 13);
        s_Stored->pixelBytes = size_t(data->imageSize);
        WriteObjectToByteArray(*texture, s_Stored->bytes);
        DestroySingleObject(texture);
    }
    return *s_Stored;
}

void BM_ReadTexture2D(benchmark::State& state)
{
    const StoredTexture& stored = Stored();
    for (auto _ : state)
    {
        Texture2D* texture = NewObject<Texture2D>();
        if (!ReadObjectFromByteArray(*texture, stored.bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(texture->GetTextureData());
        DestroySingleObject(texture);
    }
}

void BM_MemcpyPixels(benchmark::State& state)
{
    const StoredTexture& stored = Stored();
    for (auto _ : state)
    {
        // A fresh, uninitialised destination each time, as the read allocates its record each time.
        std::unique_ptr<uint8_t[]> destination(new uint8_t[stored.pixelBytes]);
        memcpy(destination.get(), stored.bytes.data() + stored.bytes.size() - stored.pixelBytes - 16, stored.pixelBytes);
        benchmark::DoNotOptimize(destination.get());
    }
}
}

BENCHMARK(BM_ReadTexture2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_ReadTexture2D", "BM_MemcpyPixels", FractionGoal::AtLeast(0.5));
    benchmark::Shutdown();
    return 0;
}
