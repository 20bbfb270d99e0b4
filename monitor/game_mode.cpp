// Game mode: processes of game rules to HIGH, other ruled ones to BELOW_NORMAL.
#include "app/form1.h"

void TForm1::ApplyGameMode() {}
