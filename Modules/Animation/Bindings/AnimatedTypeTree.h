#pragma once
// The type tree animation binds fields by: the object's own tree and, for a script behaviour, its
// script's managed fields too (their offsets marked with kSecondRangeOffsetBit), which the
// behaviour's stored form leaves to the script data transfer.
class Object;
class TypeTree;

void GenerateAnimatedTypeTree(Object& object, TypeTree& tree);
