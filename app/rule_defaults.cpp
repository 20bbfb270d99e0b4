// The rule defaults file and the autorun value. For now neither is written.
#include "app/form1.h"

void TForm1::SaveRuleDefaults() {}

void TForm1::CheckBox6Click() {}
