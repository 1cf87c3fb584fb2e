#pragma once
// PLACEHOLDER, to be replaced by the real JSONWrite: does nothing (see PlaceholderTransfer.h).
#include "Runtime/Transfer/PlaceholderTransfer.h"

class JSONWrite : public PlaceholderTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    using PlaceholderTransfer::PlaceholderTransfer;
};
