// Restore values in the user's autostart list: written while a ruled program
// runs, deleted when it stops, cleaned up by Timer5.
#include "app/form1.h"

void TForm1::WriteReRunValue(uint32_t /*i*/, std::optional<uint32_t> /*rule*/) {}

void TForm1::DeleteReRunValue(const QString& /*name*/, std::optional<uint32_t> /*rule*/) {}

void TForm1::CleanReRunValues() {}
