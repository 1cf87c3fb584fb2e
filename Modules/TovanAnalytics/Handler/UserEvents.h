#pragma once
// The facts scripts report besides custom events: purchases ("transaction", written with flag 1)
// and facts about the player ("userInfo", flag 2). Neither is subject to the custom-event limits.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/String.h"

class TransactionEvent final : public AnalyticsEvent
{
public:
    TransactionEvent();
    // "receipt" appears only when the receipt data or the signature is not empty, holding only the
    // parts that are not.
    void WriteFields(JSONWrite& writer) const override;

    core::string productId{kMemString};
    double amount = 0.0;
    core::string currency{kMemString};
    uint64_t transactionId = 0;
    bool iapService = false;
    core::string receiptData{kMemString};
    core::string signature{kMemString};

private:
    static void WriteReceipt(JSONWrite& writer, const void* event);
};

class UserInfoEvent final : public AnalyticsEvent
{
public:
    UserInfoEvent();
    // Only the members that are set: an empty text or a birth year of 0 is left out.
    void WriteFields(JSONWrite& writer) const override;

    core::string customUserId{kMemString};
    core::string sex{kMemString};
    int32_t birthYear = 0;
};

// "M" for 0, "F" for 1, "U" for every other code.
const char* GenderLetter(int32_t gender);
