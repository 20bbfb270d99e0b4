// Global hot keys. For now no key is grabbed: the editor's rows have no key,
// and the fixed Ctrl+Alt+Shift+F1 waits for the X11 hot-key service.
#include "app/form1.h"
#include "app/hot_key_editor.h"

void TForm1::RegisterHotKeys() {}

void TForm1::UnregisterHotKeys() {}
