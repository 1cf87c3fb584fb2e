#pragma once
// The introspective quicksort of the render-object passes' draw items: plain records sorted in
// place by integer keys. Ranges under 32 items are insertion-sorted; the pivot is the median of
// three samples, or above 65 items the median of three medians of samples spaced (count - 1) / 8
// apart; the recursion budget starts at the item count and shrinks to 3/4 per level, and a range
// whose budget is spent is heap-sorted, which bounds the worst case at n log n.
//
// Included only by the render-object jobs and their benchmark: it is a template.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace renderobjectsort
{
const size_t kInsertionSortLimit = 32;
const size_t kNintherThreshold = 65;

template<class T, class Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template<class T, class Less>
T* MedianOfThree(T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

template<class T, class Less>
T* ChoosePivot(T* first, size_t count, Less& less)
{
    T* middle = first + count / 2;
    T* last = first + count - 1;
    if (count <= kNintherThreshold)
        return MedianOfThree(first, middle, last, less);
    const size_t step = (count - 1) / 8;
    T* low = MedianOfThree(first, first + step, first + 2 * step, less);
    T* mid = MedianOfThree(middle - step, middle, middle + step, less);
    T* high = MedianOfThree(last - 2 * step, last - step, last, less);
    return MedianOfThree(low, mid, high, less);
}

// The pivot sits at *first; answers the start of the upper part. Neither scan needs a bound
// check: the pivot stops the downward scan and an element not below it stops the upward one.
template<class T, class Less>
T* PartitionAroundFirst(T* first, T* last, Less& less)
{
    T* low = first + 1;
    T* high = last;
    for (;;)
    {
        while (less(*low, *first))
            ++low;
        --high;
        while (less(*first, *high))
            --high;
        if (!(low < high))
            return low;
        std::iter_swap(low, high);
        ++low;
    }
}

template<class T, class Less>
void IntroSortRange(T* first, T* last, size_t budget, Less& less)
{
    while (size_t(last - first) >= kInsertionSortLimit)
    {
        if (budget == 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        budget = budget / 2 + budget / 4;
        std::iter_swap(first, ChoosePivot(first, size_t(last - first), less));
        T* cut = PartitionAroundFirst(first, last, less);
        // The smaller side recurses, the larger one loops: the stack stays logarithmic.
        if (cut - first < last - cut)
        {
            IntroSortRange(first, cut, budget, less);
            first = cut;
        }
        else
        {
            IntroSortRange(cut, last, budget, less);
            last = cut;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last, less);
}
}

template<class T, class Less>
void IntroSortRenderItems(T* items, size_t count, Less less)
{
    if (count > 1)
        renderobjectsort::IntroSortRange(items, items + count, count, less);
}
