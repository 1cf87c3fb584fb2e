#pragma once
// The director module's second registration entry, which runs before its main one in the
// engine's module order: one empty callback in each of the three lifecycle arrays (internal
// calls, after engine initialisation, before clean-up), each refused with the usual error when
// its array is full.
void RegisterDirectorModuleEarlyEntry();
