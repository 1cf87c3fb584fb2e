#pragma once
// Listing a directory by path into an ordered set of paths.
#include <set>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

// Byte-wise ordered, duplicates dropped.
typedef std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemFile>> PathSet;

// How listed paths are written into the set.
enum ListingPathForm : int32_t
{
    kListingRelativeToCurrentDirectory = 0,
    kListingRelativeToBase = 1,
    kListingAbsolute = 2,
};

// Lists the directory (not recursive, no filter) into the set, which is not cleared first.
// Relative forms drop the base (the cached current directory for form 0) and the '/' after it
// from paths that begin with it. False when the directory cannot be listed; what was listed
// before a failure stays in the set.
bool ListDirectoryInto(const core::string& path, PathSet& out, int32_t form, const core::string& base);
bool ListDirectory(const core::string& path, PathSet& out, int32_t form, const core::string& base);
// filter: EnumerateFlags.
bool ListDirectoryFiltered(const core::string& path, uint32_t filter, PathSet& out, int32_t form, const core::string& base);
// Every level below; linked directories are listed but not entered.
bool ListDirectoryRecursive(const core::string& path, PathSet& out, int32_t form, const core::string& base);
// A directory that can be listed and holds nothing.
bool IsDirectoryEmpty(const core::string& path);
