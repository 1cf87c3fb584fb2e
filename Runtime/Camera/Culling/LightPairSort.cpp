#include "Runtime/Camera/Culling/LightPairSort.h"
#include <utility>
#include "Runtime/Camera/CullResults.h"

namespace
{
const ptrdiff_t kInsertionRun = 16;

// "Comes first": the larger importance.
inline bool Before(const PerObjectLightEntry& a, const PerObjectLightEntry& b)
{
    return a.importance > b.importance;
}

void SiftDown(PerObjectLightEntry* heap, ptrdiff_t root, ptrdiff_t size)
{
    for (;;)
    {
        ptrdiff_t child = 2 * root + 1;
        if (child >= size)
            return;
        // The heap keeps the pair that comes last at its top, so popping builds the order from the back.
        if (child + 1 < size && Before(heap[child], heap[child + 1]))
            ++child;
        if (!Before(heap[root], heap[child]))
            return;
        std::swap(heap[root], heap[child]);
        root = child;
    }
}

void HeapSort(PerObjectLightEntry* first, ptrdiff_t size)
{
    for (ptrdiff_t i = size / 2 - 1; i >= 0; --i)
        SiftDown(first, i, size);
    for (ptrdiff_t end = size - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end);
    }
}

// Moves the median of the first, middle and last pair to the first place, as the pivot.
void MedianOfThreeToFront(PerObjectLightEntry* first, ptrdiff_t size)
{
    PerObjectLightEntry* a = first + 1;
    PerObjectLightEntry* b = first + size / 2;
    PerObjectLightEntry* c = first + size - 1;
    if (Before(*b, *a))
        std::swap(a, b);
    if (Before(*c, *b))
        b = Before(*c, *a) ? a : c;
    std::swap(*first, *b);
}

// Hoare partition around first[0]: answers the pivot's final place, with no pair after it in
// front and none before it behind. Scans stop at pairs equal to the pivot on both sides, so runs
// of equal importances still split in the middle.
PerObjectLightEntry* Partition(PerObjectLightEntry* first, PerObjectLightEntry* last)
{
    const PerObjectLightEntry pivot = *first;
    PerObjectLightEntry* i = first + 1;
    PerObjectLightEntry* j = last - 1;
    for (;;)
    {
        while (i <= j && Before(*i, pivot))
            ++i;
        while (i <= j && Before(pivot, *j))
            --j;
        if (i >= j)
            break;
        std::swap(*i, *j);
        ++i;
        --j;
    }
    std::swap(*first, *j);
    return j;
}

void IntroSortLoop(PerObjectLightEntry* first, PerObjectLightEntry* last, int depth)
{
    while (last - first > kInsertionRun)
    {
        if (depth == 0)
        {
            HeapSort(first, last - first);
            return;
        }
        --depth;
        MedianOfThreeToFront(first, last - first);
        PerObjectLightEntry* pivot = Partition(first, last);
        IntroSortLoop(pivot + 1, last, depth);
        last = pivot;
    }
}

void InsertionSort(PerObjectLightEntry* first, PerObjectLightEntry* last)
{
    for (PerObjectLightEntry* i = first + 1; i < last; ++i)
    {
        const PerObjectLightEntry moving = *i;
        PerObjectLightEntry* j = i;
        for (; j > first && Before(moving, j[-1]); --j)
            *j = j[-1];
        *j = moving;
    }
}

int FloorLog2(size_t n)
{
    int log = 0;
    while (n > 1)
    {
        n >>= 1;
        ++log;
    }
    return log;
}
}

void SortLightPairsByImportance(PerObjectLightEntry* pairs, size_t count)
{
    if (count < 2)
        return;
    IntroSortLoop(pairs, pairs + count, 2 * FloorLog2(count));
    InsertionSort(pairs, pairs + count);
}
