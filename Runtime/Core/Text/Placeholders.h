#pragma once
// Expansion of numbered placeholders ("Sprite {0} matches more than one atlases ({1}).").
#include <cstddef>
#include <cstdint>

struct PlaceholderArguments
{
    static const int kMaxArguments = 10;
    struct Argument
    {
        const char* text;
        size_t length;
    };
    Argument arguments[kMaxArguments];
    int32_t count = 0;
    // Set by ExpandPlaceholders: the expanded length + 1.
    uint64_t outputSize = 0;
};

// "{{" gives "{", "}}" gives "}", a lone "}" is copied. "{d}" with a one-digit index d inserts
// argument d; an index past the count is copied literally. "{" followed by anything else drops
// everything up to the next "}". A "{" without a closing "}" ends the expansion.
// With output null only the size is measured; otherwise output must hold outputSize bytes as
// measured by a previous call and receives the NUL-terminated text.
void ExpandPlaceholders(const char* message, PlaceholderArguments& arguments, char* output);
