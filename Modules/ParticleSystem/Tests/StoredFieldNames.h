#pragma once
// The names of a record's top-level stored fields, in stored order, from its generated type tree.
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include <string>
#include <vector>

template<class T>
std::vector<std::string> StoredFieldNames(T& record, TypeTree& tree)
{
    GenerateTypeTreeTransfer generate(tree, 0, &record, sizeof(record));
    generate.Transfer(record, "Base");
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        names.push_back(it.GetName());
    return names;
}
