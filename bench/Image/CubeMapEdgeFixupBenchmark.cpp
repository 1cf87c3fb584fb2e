// The cube-map edge fix-up on a 256 x 256 cube of four float channels (the smoothing of one level
// of a large cube), pull-Hermite with a band of 8 texels; reported in milliseconds.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Image/CubeMapEdgeFixup.h"

namespace
{
void BM_BlendCubeMapEdges256(benchmark::State& state)
{
    const int size = 256;
    std::vector<float> texels[6];
    CubeFaceImage faces[6];
    for (int f = 0; f < 6; ++f)
    {
        texels[f].resize(size_t(size) * size * 4);
        for (size_t i = 0; i < texels[f].size(); ++i)
            texels[f][i] = float((i * 7 + f * 13) % 251) / 251.0f;
        faces[f] = CubeFaceImage{size, size, 4, texels[f].data()};
    }
    for (auto _ : state)
    {
        BlendCubeMapEdges(faces, kCubeEdgeFixupPullHermite, 8);
        benchmark::DoNotOptimize(texels[0].data());
    }
}
}

BENCHMARK(BM_BlendCubeMapEdges256)->Unit(benchmark::kMillisecond);
