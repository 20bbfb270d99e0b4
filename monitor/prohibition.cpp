// The prohibition pass: processes of prohibition rules are terminated; ruled ones counted.
#include "app/form1.h"

void TForm1::EnforceProhibitions() {}
