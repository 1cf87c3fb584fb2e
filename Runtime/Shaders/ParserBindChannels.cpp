/*
 * Checks channel pairs and records them as a list searched by target plus a bit mask of sources.
 * Bind and Merge both turn away pairs outside the storable ranges before calling Retarget and
 * MarkSource, which check nothing themselves. Mask bits are only ever added here, so a source
 * stays marked after its pair is given another one.
 */
#include "Runtime/Shaders/ParserBindChannels.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
bool IsStorableBinding(int32_t source, int32_t target)
{
    return source >= 0 && source < kShaderBindSourceLimit && target >= kShaderBindTargetNone && target < kShaderBindTargetCount;
}

bool IsAllowedCombination(int32_t source, int32_t target)
{
    // This accepts any source, even one past the mask, so the result counts only together with
    // IsStorableBinding. Examples: (5, 12) passes here, (1, 2) passes as a crossed pair below,
    // while (1, 1) and (8, 3) match no rule.
    if (target == kShaderBindTargetNone || (target >= 12 && target <= 27))
        return true;
    if (source == 0 && target == 0)
        return true;
    if ((source == 1 && target == 2) || (source == 2 && target == 1))
        return true;
    return source >= 3 && source <= 7 && target >= 3 && target <= 11;
}

void ReportInvalidBinding(int32_t source, int32_t target, ShaderErrors& errors)
{
    errors.AddError(FormatString("Invalid channel binding (%d to %d)", source, target), 0, false);
}
}

bool IsValidChannelBinding(int32_t source, int32_t target, ShaderErrors& errors)
{
    if (IsStorableBinding(source, target) && IsAllowedCombination(source, target))
        return true;
    ReportInvalidBinding(source, target, errors);
    return false;
}

void ParserBindChannels::Bind(int32_t source, int32_t target, bool validate, ShaderErrors& errors)
{
    if (validate)
    {
        if (!IsValidChannelBinding(source, target, errors))
            return;
    }
    else if (!IsStorableBinding(source, target))
    {
        ReportInvalidBinding(source, target, errors);
        return;
    }
    // A source bound to no input adds no pair to the list, but its mask bit is still set.
    if (target != kShaderBindTargetNone)
        Retarget(source, target);
    MarkSource(source);
}

void ParserBindChannels::Merge(const ParserBindChannels& other)
{
    for (const ShaderBindChannel& pair : other.m_Channels)
    {
        // A pair read from data may hold anything; one the mask cannot describe is left out.
        if (pair.source == -1 || !IsStorableBinding(pair.source, pair.target))
            continue;
        // Where both lists hold the same target, the source from `other` replaces the one here.
        if (pair.target != kShaderBindTargetNone)
            Retarget(pair.source, pair.target);
        MarkSource(pair.source);
    }
}

void ParserBindChannels::Retarget(int32_t source, int32_t target)
{
    for (ShaderBindChannel& pair : m_Channels)
    {
        if (pair.target == target)
        {
            pair.source = source;
            return;
        }
    }
    // Grows by doubling, 1, 2, 4, 8, so repeated binds do not reallocate each time.
    if (m_Channels.size() == m_Channels.capacity())
        m_Channels.reserve(m_Channels.capacity() == 0 ? 1 : m_Channels.capacity() * 2);
    ShaderBindChannel pair;
    pair.source = source;
    pair.target = target;
    m_Channels.push_back(pair);
}

void ParserBindChannels::MarkSource(int32_t source)
{
    // Needs a source in 0..31, as a shift by 32 or more is undefined; the unsigned 1 keeps bit 31
    // valid.
    m_SourceMap |= uint32_t(1) << source;
}

bool ParserBindChannels::operator==(const ParserBindChannels& o) const
{
    if (m_SourceMap != o.m_SourceMap || m_Channels.size() != o.m_Channels.size())
        return false;
    // Compares position by position, so the same pairs bound in another order are unequal.
    for (size_t i = 0; i < m_Channels.size(); ++i)
        if (!(m_Channels[i] == o.m_Channels[i]))
            return false;
    return true;
}
