#pragma once
// Free-standing semaphores on the engine heap, with the "Thread" label and 16-byte alignment.
#include "Runtime/Threads/Semaphore.h"

Semaphore* CreateSemaphore();
void DestroySemaphore(Semaphore* semaphore);
