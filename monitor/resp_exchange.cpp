// The hand-over with the responsiveness thread and its not-responding verdicts.
#include "app/form1.h"

void TForm1::ExchangeRespStatus() {}
