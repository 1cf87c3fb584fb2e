/*
 * Turns a render queue text into a number: a named prefix gives the base and an optional signed
 * offset is added to it. Matching runs on an upper-case copy because the table's names are upper
 * case. No table name is the start of another, so the table's order does not affect the result.
 */
#include "Runtime/Shaders/ShaderRenderQueue.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
struct NamedRenderQueue
{
    const char* prefix;
    int32_t base;
};
const NamedRenderQueue kNamedRenderQueues[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};
}

core::string MakeUpperCaseCopy(const core::string& text)
{
    core::string copy(text);
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] >= 'a' && copy[i] <= 'z')
            copy[i] = char(copy[i] - 'a' + 'A');
    return copy;
}

bool ParseRenderQueue(const core::string& text, int32_t* out)
{
    core::string upper = MakeUpperCaseCopy(text);
    for (const NamedRenderQueue& queue : kNamedRenderQueues)
    {
        size_t length = strlen(queue.prefix);
        if (upper.size() < length || memcmp(upper.c_str(), queue.prefix, length) != 0)
            continue;
        if (upper.size() == length)
        {
            *out = queue.base;
            return true;
        }
        // strtoll reads the sign itself: "Geometry+1" leaves "+1" and gives 2001,
        // "Transparent-100" gives 2900.
        const char* digits = upper.c_str() + length;
        char* stop = nullptr;
        errno = 0;
        // 64 bits: a saturated offset added to the base must not wrap.
        long long offset = strtoll(digits, &stop, 10);
        if (stop == digits)
            continue;
        // Tested before adding, because signed overflow is undefined. The bases are positive, so
        // only the upper end can overflow.
        long long sum = (offset > LLONG_MAX - queue.base) ? LLONG_MAX : offset + queue.base;
        if (sum > INT32_MAX)
            sum = INT32_MAX;
        if (sum < INT32_MIN)
            sum = INT32_MIN;
        *out = int32_t(sum);
        return true;
    }
    return false;
}
