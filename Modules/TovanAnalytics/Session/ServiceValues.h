#pragma once
// What a cloud service remembers between runs: the entity tag of its last configuration, the
// hash of the device information it last reported, whether the install event went out and the
// versions it last saw; the analytics record adds the custom-event rate window. Kept as compact
// JSON text, in the service folder's "values" file or in the player prefs.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class JSONWrite;
struct JSONNode;

class ServiceValues
{
public:
    virtual ~ServiceValues() = default;

    // Hash 0, not installed, no entity tag; the versions are kept.
    virtual void Reset();
    virtual void Read(const JSONNode* object);
    virtual void Write(JSONWrite& writer) const;

    void ToJSONText(core::string& out) const;
    // False, with nothing read, for empty text; otherwise true, also when the text does not parse
    // (nothing is then read).
    bool FromJSONText(const core::string& text);

    core::string configEtag{kMemString};
    core::string engineVersion{kMemString};
    core::string appVersion{kMemString};
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
};

class AnalyticsValues final : public ServiceValues
{
public:
    void Reset() override;
    void Read(const JSONNode* object) override;
    void Write(JSONWrite& writer) const override;

    // Start of the current one-hour window of the custom-event limit, ms since the epoch.
    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;
};
