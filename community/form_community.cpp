// The community page, as far as the start-up needs it now.
#include "app/form1.h"

void TForm1::ComboBox3Change() {
    Edit5->setEnabled(CheckBox13->isChecked());
}
