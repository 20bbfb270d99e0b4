/*
 * Holds the storage of the member table and its count, starting empty.
 */
#include "community/member.h"

Mem MemList[kMemListCapacity];
uint32_t NumMemList = 0;
