#pragma once
// The early table of start-up switches: "boot.config" in the data folder merged with the command
// line, filled before any engine module starts. Every key holds an ordered list of text values;
// a key may be present without any value (a bare switch), which readers take as switched on.
// Keys compare ASCII case-insensitively and keep the spelling of their first insertion.
//
// Threads: the global store is built once under the language's guard; it is filled on the main
// thread during start-up and read there afterwards. No lock.
#include <cstddef>
#include <cstdint>

class BootConfigData
{
public:
    BootConfigData();
    ~BootConfigData();
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    // A null key does nothing; a null value adds the key alone.
    void Append(const char* key, const char* value);
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // As Append after dropping every value the key has.
    void Set(const char* key, const char* value);
    void Set(const char* key, size_t keyLength, const char* value, size_t valueLength);

    bool HasKey(const char* key) const;
    // Null when the key is absent or has no value at that index.
    const char* GetValue(const char* key, size_t index = 0) const;
    // Copies up to capacity values in order; answers how many were copied.
    size_t GetValues(const char* key, const char** values, size_t capacity) const;
    size_t GetValueCount(const char* key) const;
    size_t GetKeyCount() const;
    // Null past the end.
    const char* GetKey(size_t index) const;

    // Lines of key "=" value; a line holding a key alone records the key without value. The
    // command line is merged afterwards.
    void ParseText(const char* const* argv, int argc, const char* text);
    // The arguments after the program name. An option's key replaces whatever values it had
    // (a later occurrence wins); the arguments that follow become its values, and those before
    // the first option belong to the empty key.
    void AddCommandLine(const char* const* argv, int argc);
    // False when the file cannot be opened or its size cannot be told: the store and the
    // arguments are left alone then.
    [[nodiscard]] bool LoadFile(const char* const* argv, int argc, const char* path);
    [[nodiscard]] bool LoadFileFormatted(const char* const* argv, int argc, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Writes one "key=value" line per value and "key=" for a key without value.
    [[nodiscard]] bool Write(const char* path) const;

    // Typed readers of one value. A null value (key present without value) is true for the
    // flag and the default for the numbers; text that does not start with a number, or a number
    // outside the type's range, gives the default.
    static bool ParseBool(const char* value, bool defaultValue);
    static int32_t ParseInt32(const char* value, int32_t defaultValue);
    static uint32_t ParseUInt32(const char* value, uint32_t defaultValue);
    static int64_t ParseInt64(const char* value, int64_t defaultValue);
    static uint64_t ParseUInt64(const char* value, uint64_t defaultValue);

private:
    struct KeyEntry;
    struct ValueEntry;
    KeyEntry* Find(const char* key, size_t keyLength) const;
    KeyEntry* FindOrAdd(const char* key, size_t keyLength);
    void AddValue(KeyEntry& entry, const char* value, size_t valueLength);
    void FreeValues(KeyEntry& entry);

    KeyEntry* m_First = nullptr;
    KeyEntry* m_Last = nullptr;
};

// The player's one store, created on first use and freed at process exit.
BootConfigData& GetBootConfigData();

// The start-up order: the data folder's "boot.config" with the arguments after the program
// name; without the file, a warning and the arguments alone. Either way the arguments are merged
// once, after the file.
void LoadBootConfig(BootConfigData& store, const char* dataFolder, const char* const* argv, int argc);
