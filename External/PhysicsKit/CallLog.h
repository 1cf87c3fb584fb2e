#pragma once
// A record of the values callers send to the kit, for tests: each logged operation appends one
// line ("Scene::setGravity(0, -9.81, 0)"). Off unless a test turns it on; thread safe.
#include <cstdint>

namespace pk
{
namespace calllog
{
void setEnabled(bool enabled);
bool isEnabled();
void clear();
uint32_t count();
// The line at index, or null past the end. Valid until the next clear.
const char* entry(uint32_t index);
// Lines that begin with the prefix.
uint32_t countPrefix(const char* prefix);
// The newest line that begins with the prefix, or null.
const char* lastWithPrefix(const char* prefix);
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace calllog
} // namespace pk

#define PK_CALL_LOG(...) \
    do { if (::pk::calllog::isEnabled()) ::pk::calllog::record(__VA_ARGS__); } while (0)
