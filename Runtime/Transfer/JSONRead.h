#pragma once
// PLACEHOLDER, to be replaced by the real JSONRead: does nothing (see PlaceholderTransfer.h).
#include "Runtime/Transfer/PlaceholderTransfer.h"

class JSONRead : public PlaceholderTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    using PlaceholderTransfer::PlaceholderTransfer;
};
