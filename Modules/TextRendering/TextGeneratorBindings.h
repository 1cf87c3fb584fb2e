#pragma once
// The script TextGenerator's internal calls, registered after the other text calls.
struct InternalCallEntry;

const InternalCallEntry* GetTextGeneratorCalls();
