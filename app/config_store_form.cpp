// The configuration store of the main window. For now nothing is loaded or
// stored: every start begins with the form's defaults.
#include "app/form1.h"

void TForm1::LoadLocalConfig() {}

void TForm1::SaveLocalConfig() {}

void TForm1::Timer3Timer() {
    if (AutosaveBusy)
        return;
    AutosaveBusy = true;
    try {
        SaveLocalConfig();
    } catch (...) {
        AutosaveBusy = false;
        throw;
    }
    AutosaveBusy = false;
}
