#pragma once
// A typed store of named int, float and string preferences, kept between runs in a small XML
// file. Keys and strings are length-counted byte strings (any bytes, NUL included). Not locked:
// one thread at a time.
//
// The file, byte for byte (no declaration, no signature):
//   <tovan_prefs version_major="1" version_minor="1">\n
//   \t<pref name="KEY" type="int|float|string">VALUE</pref>\n      one per entry, in key order
//   </tovan_prefs>
// KEY escapes '&', '<', '>', '"', '\'' as entities and bytes below 32 as "&#x%02X;". Ints are
// decimal, floats printf's "%g" of the value widened to double, strings Base64 (a string value
// that is not well-formed Base64 is refused with one warning naming its key).
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/String.h"

class TiXmlDocument;

enum PrefType : int32_t
{
    kPrefNone = 0,
    kPrefInt = 1,
    kPrefFloat = 2,
    kPrefString = 3,
};

struct PrefValue
{
    PrefType type = kPrefNone;
    core::string stringValue;
    int32_t intValue = 0;
    float floatValue = 0.0f;

    PrefValue() = default;
    explicit PrefValue(int32_t value) : type(kPrefInt), intValue(value) {}
    explicit PrefValue(float value) : type(kPrefFloat), floatValue(value) {}
    explicit PrefValue(const core::string& value) : type(kPrefString), stringValue(value) {}
};

// Which side wins when a file is merged into entries the store already holds.
enum PrefsMerge : int32_t
{
    kPrefsFileWins = 0,    // the file's entry replaces the store's (a clean store re-reading)
    kPrefsStoreWins = 1,   // only keys the store lacks are taken (changes made before a first load)
};

enum PrefsWriteResult : int32_t
{
    kPrefsWritten = 0,
    kPrefsCannotCreate = 1,   // the folder is missing or not writable
    kPrefsWriteFailed = 2,    // the disk refused the bytes; the old file is untouched
};

class PrefsStore
{
public:
    void SetInt(const core::string& key, int32_t value);
    void SetFloat(const core::string& key, float value);
    void SetString(const core::string& key, const core::string& value);
    // The value when the key holds one of that type, else the default. Never converts.
    int32_t GetInt(const core::string& key, int32_t defaultValue) const;
    float GetFloat(const core::string& key, float defaultValue) const;
    core::string GetString(const core::string& key, const core::string& defaultValue) const;
    bool HasKey(const core::string& key) const;
    // The dirty flag is set only when something was removed.
    void DeleteKey(const core::string& key);
    void DeleteAll();
    // Set by every change and never cleared.
    bool IsDirty() const { return m_Dirty; }

    core::string ToXmlText() const;
    // Replaces the file whole: the text goes to a new private file beside it (mode 0600) that
    // is flushed to disk and renamed over the old one, so a crash mid-write leaves the old file.
    [[nodiscard]] PrefsWriteResult WriteToFile(const core::string& path) const;
    // False, store untouched, when the file is missing, unreadable, empty or not well-formed.
    // A file nesting elements deeper than the format, or read as UTF-8 (it starts with a byte
    // order mark or declares UTF-8) but not valid UTF-8, is refused with one warning.
    bool LoadFromFile(const core::string& path, PrefsMerge merge = kPrefsFileWins);
    // Parses UTF-8 text; false on a parse error. Refused with one warning, as a file is, when
    // elements nest too deep or the text is not valid UTF-8.
    bool LoadFromText(const core::string& text, PrefsMerge merge = kPrefsFileWins);
    // Merges the pref elements of the document's first element; false when it has none.
    bool ReadFromXml(const TiXmlDocument& document, PrefsMerge merge = kPrefsFileWins);

private:
    void Set(const core::string& key, const PrefValue& value);
    const PrefValue* Find(const core::string& key) const;

    std::map<core::string, PrefValue> m_Entries;
    bool m_Dirty = false;
};

// Key text as the file writes it inside the name attribute.
core::string EncodePrefsKey(const core::string& key);

// Removes the temporary files that a writer stopped before its rename left beside the prefs file
// at `path` (its name, a dot and six letters or digits; plain files only) and answers how many
// went. Run before the file is first read, so a killed writer leaves nothing behind for long.
int RemovePrefsLeftovers(const core::string& path);
