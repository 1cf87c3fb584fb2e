#pragma once
// Prints the field values of bytes laid out as a type tree describes: names from the tree, values
// read by each basic type's width, arrays and strings by their stored counts, alignment where a
// node's flags ask for it. Every read is checked against the end of the bytes; a tree that asks
// for more than there is prints "<truncated>" and stops.
#include <cstddef>
#include <cstdint>

class TypeTreeIterator;

// Lines go to stdout, indented by two spaces per level below `indent`. Arrays print at most
// `maxElements` elements (the rest is still walked).
void PrintFieldValues(TypeTreeIterator root, const uint8_t* bytes, size_t size, int indent, uint32_t maxElements = 16);
