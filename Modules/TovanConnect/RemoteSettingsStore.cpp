/*
 * Fills a sorted array of typed settings from the "prefs" section and answers lookups by binary
 * search. StartListening registers OnPrefsSection with the registry, which then calls it for each
 * document that has the section. OnPrefsSection builds a complete new array, swaps it in under the
 * mutex and posts NotifyOnMainThread. The getters take the same mutex, so a reader sees either the
 * old contents or the new, not a mixture.
 */
#include "Modules/TovanConnect/RemoteSettingsStore.h"
#include <algorithm>
#include <cstring>
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
// Gives the index of the first key not smaller than the wanted one, or the size if there is none.
// For "d" in a, c, e the range goes from 0..3 to 2..3 to 2..2, so the answer is 2, and Find must
// still compare the key there.
size_t LowerBound(const dynamic_array<RemoteSettingValue>& values, const char* key, size_t length)
{
    size_t low = 0, high = values.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (CompareConfigKeys(values[middle].key.c_str(), values[middle].key.size(), key, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Packs the first byte highest: "ab" gives 0x6162000000000000. The unsigned cast makes bytes from
// 0x80 up sort after ASCII, as memcmp does in CompareConfigKeys; the two orders must agree.
uint64_t NamePrefix(const char* name, uint32_t length)
{
    uint64_t prefix = 0;
    for (uint32_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < length ? static_cast<unsigned char>(name[i]) : 0u);
    return prefix;
}

// False for the kinds the store has no type for.
bool ToSetting(const JSONValue& json, RemoteSettingValue& value)
{
    // The way a number is written decides its type: 3 is an int and 3.0 a double. An integer
    // beyond 32 bits is neither here and ends up refused.
    if (json.IsInt())
    {
        value.type = kRemoteSettingInt;
        value.intValue = json.GetInt();
    }
    else if (json.IsDouble())
    {
        value.type = kRemoteSettingFloat;
        value.doubleValue = json.GetDouble();
    }
    else if (json.IsBool())
    {
        value.type = kRemoteSettingBool;
        value.boolValue = json.GetBool();
    }
    else if (json.IsString())
    {
        value.type = kRemoteSettingString;
        // The length is passed along, so a text with a zero character inside is kept whole.
        value.text.assign(json.GetString(), json.GetStringLength());
    }
    else
        return false;
    return true;
}
} // namespace

// The pointer leads into m_Values and is good only while the caller holds the mutex, since a
// refill swaps the array.
const RemoteSettingValue* RemoteSettingsStore::Find(const core::string& key) const
{
    const size_t index = LowerBound(m_Values, key.c_str(), key.size());
    if (index < m_Values.size() && m_Values[index].key == key)
        return &m_Values[index];
    return nullptr;
}

// The stored type must match exactly, here and in the other getters: a setting stored as the int 3
// gives GetFloat its default.
int32_t RemoteSettingsStore::GetInt(const core::string& key, int32_t defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const RemoteSettingValue* value = Find(key);
    return value != nullptr && value->type == kRemoteSettingInt ? value->intValue : defaultValue;
}

float RemoteSettingsStore::GetFloat(const core::string& key, float defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const RemoteSettingValue* value = Find(key);
    return value != nullptr && value->type == kRemoteSettingFloat ? float(value->doubleValue) : defaultValue;
}

bool RemoteSettingsStore::GetBool(const core::string& key, bool defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const RemoteSettingValue* value = Find(key);
    return value != nullptr && value->type == kRemoteSettingBool ? value->boolValue : defaultValue;
}

core::string RemoteSettingsStore::GetString(const core::string& key, const core::string& defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const RemoteSettingValue* value = Find(key);
    if (value != nullptr && value->type == kRemoteSettingString)
        return core::string(value->text, kMemString);
    return core::string(defaultValue, kMemString);
}

bool RemoteSettingsStore::HasKey(const core::string& key)
{
    Mutex::AutoLock lock(m_Mutex);
    return Find(key) != nullptr;
}

int32_t RemoteSettingsStore::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return int32_t(m_Values.size());
}

void RemoteSettingsStore::GetKeys(dynamic_array<core::string>& keys)
{
    Mutex::AutoLock lock(m_Mutex);
    for (const RemoteSettingValue& value : m_Values)
        keys.push_back(core::string(value.key, kMemString));
}

void RemoteSettingsStore::StartListening(RemoteConfigRegistry* registry)
{
    if (m_Listening || registry == nullptr)
        return;
    // The flag is set only when the registry accepted the listener, so after a full section a
    // later call can try again.
    if (registry->AddListener("prefs", &RemoteSettingsStore::OnPrefsSection, this))
        m_Listening = true;
}

// The store does not remember its registry; the caller must pass the one given to StartListening,
// or the entry there stays registered.
void RemoteSettingsStore::StopListening(RemoteConfigRegistry* registry)
{
    if (!m_Listening || registry == nullptr)
        return;
    registry->RemoveListener("prefs", &RemoteSettingsStore::OnPrefsSection, this);
    m_Listening = false;
}

void RemoteSettingsStore::OnPrefsSection(void* userData, const core::string& section, const JSONNode* root)
{
    RemoteSettingsStore* store = static_cast<RemoteSettingsStore*>(userData);
    const JSONValue* document = ToJSONValue(root);
    if (store == nullptr || section != "prefs" || document == nullptr || !document->IsObject())
        return;
    const JSONValue::ConstMemberIterator prefs = document->FindMember("prefs");
    if (prefs == document->MemberEnd() || !prefs->value.IsObject())
        return;
    // Built outside the lock: the members sorted by name with the document position breaking
    // ties, so that the first member of a name is the one kept, then made in that order. The
    // first eight bytes of a name, big-endian with zero padding, order most pairs with one
    // integer compare; equal prefixes fall back to the whole names.
    struct Member
    {
        uint64_t prefix;
        const char* name;
        uint32_t length;
        uint32_t position;
        const JSONValue* value;
    };
    // The entries point to names and values inside the document, so they are good only during this
    // callback.
    dynamic_array<Member> members(kMemTempAlloc);
    members.reserve(prefs->value.MemberCount());
    uint32_t position = 0;
    for (JSONValue::ConstMemberIterator member = prefs->value.MemberBegin(); member != prefs->value.MemberEnd(); ++member)
    {
        const char* name = member->name.GetString();
        const uint32_t length = member->name.GetStringLength();
        members.push_back(Member{NamePrefix(name, length), name, length, position++, &member->value});
    }
    // Equal names end up side by side in document order, which lets the loop below find duplicates
    // by looking only at the last one kept.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = CompareConfigKeys(a.name, a.length, b.name, b.length);
        return c != 0 ? c < 0 : a.position < b.position;
    });
    dynamic_array<RemoteSettingValue> values(kMemDefault);
    values.reserve(members.size());
    const Member* previous = nullptr;
    for (const Member& member : members)
    {
        // Equal prefixes and lengths do not settle names longer than 8 bytes, so the bytes are
        // compared too.
        if (previous != nullptr && previous->prefix == member.prefix && previous->length == member.length &&
            memcmp(previous->name, member.name, member.length) == 0)
            continue;
        RemoteSettingValue& value = values.emplace_back();
        if (!ToSetting(*member.value, value))
        {
            // The refused member does not become previous, so it does not block a later one of the
            // same name: {"a":null,"a":5} stores 5.
            values.pop_back();
            continue;
        }
        value.key.assign(member.name, member.length);
        previous = &member;
    }
    {
        Mutex::AutoLock lock(store->m_Mutex);
        // The lock covers only the swap and the post, so readers do not wait for the parsing and
        // sorting above.
        store->m_Values.swap(values);
        PostToMainThread(&RemoteSettingsStore::NotifyOnMainThread, store);
    }
    // The previous values are freed here, outside the lock.
}

// The job carries a bare pointer, so the store must outlive every posted notification. The
// notifier finds the contents current when it runs, which may be newer than the refill that posted
// it.
void RemoteSettingsStore::NotifyOnMainThread(void* userData)
{
    RemoteSettingsStore* store = static_cast<RemoteSettingsStore*>(userData);
    if (store->m_Notifier != nullptr)
        store->m_Notifier();
}
