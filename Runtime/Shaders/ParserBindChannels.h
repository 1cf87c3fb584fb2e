#pragma once
// Which channel of the vertex data feeds which vertex input of a program: a list of pairs with at
// most one pair per input, and a mask of the source channels the program reads.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

class ShaderErrors;

// Vertex inputs run 0..27; 12..27 are the generic attributes 0..15. -1 is no input.
const int32_t kShaderBindTargetNone = -1;
const int32_t kShaderBindTargetCount = 28;
// The source mask has one bit per source channel.
const int32_t kShaderBindSourceLimit = 32;

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;
    static constexpr uint64_t kMinStoredSize = 1 + 1;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const ShaderBindChannel& o) const { return source == o.source && target == o.target; }
    // Stored as two signed bytes.
    DECLARE_SERIALIZE_NO_PPTR(ShaderBindChannel)
};

// True when the pair is an allowed combination; otherwise reports "Invalid channel binding (%d to
// %d)" as an error into `errors` and answers false. A source outside the mask's 32 bits or a
// target outside -1..27 is never allowed.
bool IsValidChannelBinding(int32_t source, int32_t target, ShaderErrors& errors);

struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels = dynamic_array<ShaderBindChannel>(kMemShader);
    uint32_t m_SourceMap = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4;

    // Binds source to target (replacing the source of an existing pair with that target) and
    // marks the source. With `validate` an invalid pair is reported and dropped. Without it a
    // pair the mask cannot describe (source outside 0..31, target outside -1..27) is still
    // dropped and reported: it would otherwise shift past the mask or name no input.
    void Bind(int32_t source, int32_t target, bool validate, ShaderErrors& errors);
    // Applies every pair of `other` (pairs without a source skipped), without validation.
    void Merge(const ParserBindChannels& other);

    bool operator==(const ParserBindChannels& o) const;
    DECLARE_SERIALIZE_NO_PPTR(ParserBindChannels)

private:
    void Retarget(int32_t source, int32_t target);
    void MarkSource(int32_t source);
};
