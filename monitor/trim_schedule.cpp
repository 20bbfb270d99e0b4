// The working-set trim schedule: the seed of the default rule's countdown for
// a process without a rule.
#include "app/form1.h"

void TForm1::SeedUnruledTrim(uint32_t /*i*/) {}
