// Language packs. For now only the built-in English exists; the first run
// still offers the choice.
#include "app/form1.h"
#include "app/language_dialog.h"
#include "app/modal.h"
#include "app/splash.h"

#include <QApplication>

namespace {

// The built-in English texts shown outside the main window.
const char* const kEnglishTexts[18] = {
    "This is the first launching of the program which will help to improve the efficient of the "
    "system and free memory. Speed up to 150% and many more without precisely setup! Please, note "
    "the significance and resources capaciousness of your current tasks. In order to do these set "
    "with a help of track bars the parameters for every process in the system.",
    "New process found! Please change info about this process:",
    "Importance:",
    "Utilization:",
    "Prohibition",
    "I don't want this process! Never run it please!",
    "Unknown",
    "I don't know anything about this process.",
    "Auto",
    "Automatic detection. Not recommended.",
    "It's a game!",
    "It process is a game or most important process in my system! Try to get maximum performance "
    "fot this process!",
    " Spreading ",
    "Name+Path for strong name resolving,\nName only - all files with this name from any "
    "folder,\nAll folder - any program from this folder will be optimizing as well.\nProcess Tree "
    "for spread for all children processes",
    "Name+Path",
    "Name only",
    "All Folder",
    "Process Tree",
};

} // namespace

void TForm1::FindLanguagePacks() {
    // Exactly one pack is reported, and its file name is left empty.
    LangFileCount = 1;
    LangFiles[0].clear();
}

void TForm1::SelectSavedLanguage() {
    // Index 0 is chosen whatever was saved, and ComboBox1Change then loads the texts.
    ComboBox1->setCurrentIndex(0);
    ComboBox1Change();
}

void TForm1::ComboBox1Change() {
    // All 18 built-in strings are copied whatever item the combo box shows; entry 0 is the notice
    // ChooseFirstLanguage shows at the end.
    for (int i = 0; i < 18; ++i)
        LangTexts[i] = QString::fromUtf8(kEnglishTexts[i]);
    TrayMenuTexts = {QStringLiteral("Restore"), QStringLiteral("Enabled"),
                     QStringLiteral("Optimize Now")};
}

void TForm1::ChooseFirstLanguage() {
    if (Splash)
        Splash->Lower();
    // The dialog lives on this stack frame, so LanguageDialog is set back to null once the modal
    // loop returns.
    TForm7 dialog(this);
    LanguageDialog = &dialog;
    // The dialog's list mirrors the main window's items in the same order, so the index chosen
    // there is valid here.
    for (int i = 0; i < ComboBox1->count(); ++i)
        dialog.ComboBox1->addItem(ComboBox1->itemText(i));
    dialog.ComboBox1->setCurrentIndex(0);
    NormalizeTopMosts();
    dialog.raise();
    dialog.activateWindow();
    // Closing the dialog any other way than with "Ok" applies the choice too.
    modal::execModal(&dialog);
    // std::max turns a currentIndex of -1, meaning nothing is selected, into 0, the first item.
    ComboBox1->setCurrentIndex(std::max(0, dialog.ComboBox1->currentIndex()));
    if (Splash)
        Splash->Raise();
    LanguageDialog = nullptr;
    // The texts must be loaded before the notice, because the notice shows LangTexts[0].
    ComboBox1Change();
    ShowNotice(LangTexts[0]);
    FirstRun = true;
}
