// Packing 10,000 random sizes into 2048 × 2048 pages with the partition-tree packer against a
// plain shelf packer (input order, rows left to right, a new page when a row no longer fits) of
// the same sizes. Both report their page counts as counters; the time ratio prints at the end.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <random>
#include <vector>
#include "Runtime/Geometry/RectanglePacker.h"

namespace
{
// Both packers get the same list of sizes, generated once and copied before each iteration with
// the timer paused. They write a position and a page index per item into arrays allocated before
// the loop, so the timed part is the packing itself. The page count of the last iteration becomes
// the counter, which lets the time ratio be read next to how tightly each one packs.
const size_t kItemCount = 10000;
const int32_t kPageSize = 2048;

const std::vector<Vector2f>& GetSizes()
{
    static std::vector<Vector2f> sizes;
    if (sizes.empty())
    {
        std::mt19937 engine(7);
        // Whole numbers from 4 to 256, both ends included, so any item fits on an empty page.
        std::uniform_int_distribution<int> side(4, 256);
        for (size_t i = 0; i < kItemCount; ++i)
            sizes.push_back(Vector2f(float(side(engine)), float(side(engine))));
    }
    return sizes;
}

void BM_PackRectanglesIntoPages(benchmark::State& state)
{
    std::vector<Vector2f> sizes;
    std::vector<Vector2f> positions(kItemCount);
    std::vector<int32_t> pages(kItemCount);
    int32_t pageCount = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The packer receives a writable pointer to the sizes, so each iteration starts from a
        // fresh copy.
        sizes = GetSizes();
        state.ResumeTiming();
        bool ok = PackRectanglesIntoPages(kPageSize, kPageSize, sizes.data(), sizes.size(), 0.0f, positions.data(), pages.data(), pageCount);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["pages"] = pageCount;
}
BENCHMARK(BM_PackRectanglesIntoPages)->Unit(benchmark::kMillisecond);

// Positions and pages must already hold as many entries as there are sizes.
int32_t ShelfPack(const std::vector<Vector2f>& sizes, std::vector<Vector2f>& positions, std::vector<int32_t>& pages)
{
    int32_t page = 0;
    float x = 0.0f, y = 0.0f, rowHeight = 0.0f;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const Vector2f size = sizes[i];
        // An exact fit stays in the row: x = 1792 with a width of 256 ends at 2048.
        if (x + size.x > kPageSize)
        {
            x = 0.0f;
            y += rowHeight;
            rowHeight = 0.0f;
        }
        // Checked after the row break, because a new row may itself not fit. A tall item can also
        // end a page in mid-row: at y = 1900 a height of 200 reaches 2100, so it opens the next
        // page.
        if (y + size.y > kPageSize)
        {
            ++page;
            x = y = rowHeight = 0.0f;
        }
        positions[i] = Vector2f(x, y);
        pages[i] = page;
        x += size.x;
        rowHeight = std::max(rowHeight, size.y);
    }
    // The page index counts from 0, hence the + 1; an empty input uses no page.
    return sizes.empty() ? 0 : page + 1;
}

void BM_ShelfPacker(benchmark::State& state)
{
    std::vector<Vector2f> sizes;
    std::vector<Vector2f> positions(kItemCount);
    std::vector<int32_t> pages(kItemCount);
    int32_t pageCount = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        sizes = GetSizes();
        state.ResumeTiming();
        pageCount = ShelfPack(sizes, positions, pages);
        benchmark::DoNotOptimize(pageCount);
    }
    state.counters["pages"] = pageCount;
}
BENCHMARK(BM_ShelfPacker)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_PackRectanglesIntoPages", "BM_ShelfPacker", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
