#pragma once
// PLACEHOLDER, to be replaced by the real SafeBinaryRead: does nothing (see PlaceholderTransfer.h).
#include "Runtime/Serialization/PlaceholderTransfer.h"

class SafeBinaryRead : public PlaceholderTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    using PlaceholderTransfer::PlaceholderTransfer;
};
