// Priority control by rule: the tuning pass of ticks without game mode (one
// ladder step per tick, the trim countdown) and the start boost of a new
// process.
#include "app/form1.h"

void TForm1::TuneProcesses() {}

void TForm1::StartZapstartBoost(uint32_t /*i*/, std::optional<uint32_t> /*rule*/) {}
