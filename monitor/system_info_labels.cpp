// The "General System Info" labels of the statistics page.
#include "app/form1.h"

void TForm1::ShowSystemInfo() {}
