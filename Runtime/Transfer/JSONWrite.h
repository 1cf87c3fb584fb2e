#pragma once
// Not built yet: every use fails and says so once (see PlaceholderTransfer.h).
#include "Runtime/Transfer/PlaceholderTransfer.h"

class JSONWrite : public PlaceholderTransfer<JSONWrite>
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr const char* kKindName = "JSONWrite";
    using PlaceholderTransfer::PlaceholderTransfer;
};
