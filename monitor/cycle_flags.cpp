/*
 * Defines the tick-in-progress flag, clear until a tick's guard sets it.
 */
#include "monitor/cycle_flags.h"

bool CycleBusy = false;
