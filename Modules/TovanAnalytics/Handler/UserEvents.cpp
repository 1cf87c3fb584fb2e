/*
 * Turns purchases and player facts into JSON members of analytics events. Each event writes the
 * base class's fields first and then its own, leaving out optional members that are not set.
 */
#include "Modules/TovanAnalytics/Handler/UserEvents.h"
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"

TransactionEvent::TransactionEvent() : AnalyticsEvent("transaction", 1) {}

// The writer calls back with the pointer given to WriteObjectMember, which is the event itself.
void TransactionEvent::WriteReceipt(JSONWrite& writer, const void* data)
{
    const TransactionEvent& event = *static_cast<const TransactionEvent*>(data);
    if (!event.receiptData.empty())
        WriteStringMember(writer, event.receiptData, "data");
    if (!event.signature.empty())
        WriteStringMember(writer, event.signature, "signature");
}

void TransactionEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteStringMember(writer, productId, "productid");
    WriteDoubleMember(writer, amount, "amount");
    WriteStringMember(writer, currency, "currency");
    WriteUInt64Member(writer, transactionId, "transactionid");
    WriteBoolMember(writer, iapService, "iap_service");
    // Tests the same two texts as WriteReceipt, so an empty "receipt" object is never written.
    // With only a signature set, the object holds just "signature".
    if (!receiptData.empty() || !signature.empty())
        WriteObjectMember(writer, "receipt", &TransactionEvent::WriteReceipt, this);
}

UserInfoEvent::UserInfoEvent() : AnalyticsEvent("userInfo", 2) {}

void UserInfoEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    if (!customUserId.empty())
        WriteStringMember(writer, customUserId, "custom_userid");
    if (!sex.empty())
        WriteStringMember(writer, sex, "sex");
    // 0 stands for not set, so the cast to unsigned sees only a year that was given.
    if (birthYear != 0)
        WriteUInt32Member(writer, uint32_t(birthYear), "birth_year");
}

const char* GenderLetter(int32_t gender)
{
    switch (gender)
    {
        case 0: return "M";
        case 1: return "F";
        default: return "U";
    }
}
