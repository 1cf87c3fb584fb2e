#pragma once
// Not built yet: every use fails and says so once (see PlaceholderTransfer.h).
#include "Runtime/Transfer/PlaceholderTransfer.h"

class JSONRead : public PlaceholderTransfer<JSONRead>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr const char* kKindName = "JSONRead";
    using PlaceholderTransfer::PlaceholderTransfer;
};
