// The event log. For now nothing is written.
#include "app/form1.h"

void TForm1::WriteLog(const QString&) {}

void TForm1::CheckBox8Click() {
    CheckBox11->setEnabled(CheckBox8->isChecked());
}
