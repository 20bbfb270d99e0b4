/*
 * Turns the editor's three rows of Ctrl, Alt and Shift boxes and key lists into modifier masks,
 * key codes and display texts. Each row getter passes its own controls to the two shared helpers.
 * FormShow stores the texts in fields rather than computing them on demand, so the texts follow a
 * change to a row only after FormShow runs again.
 */
#include "app/hot_key_editor.h"

namespace {

uint32_t modifiers(const QCheckBox* ctrl, const QCheckBox* alt, const QCheckBox* shift) {
    // The bits depend on which box is checked, not on the argument order; with Ctrl and Shift
    // checked the mask is 2 | 4 = 6.
    return (alt->isChecked() ? 1u : 0u) | (ctrl->isChecked() ? 2u : 0u) |
           (shift->isChecked() ? 4u : 0u);
}

// The key lists carry each item's key code as its data.
uint32_t keyCode(const QComboBox* box) {
    // A list with no selection, which includes an empty list, reports index -1 and gives code 0.
    if (box->currentIndex() < 0)
        return 0;
    return box->currentData().toUInt();
}

} // namespace

TForm17::TForm17(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setFixedSize(505, 178);
}

uint32_t TForm17::GetModifiers1() const {
    return modifiers(Ctrl1, Alt1, Sh1);
}
uint32_t TForm17::GetModifiers2() const {
    return modifiers(Ctrl2, Alt2, Sh2);
}
uint32_t TForm17::GetModifiers3() const {
    return modifiers(Ctrl3, Alt3, Sh3);
}
uint32_t TForm17::GetVirtualKey1() const {
    return keyCode(vk1);
}
uint32_t TForm17::GetVirtualKey2() const {
    return keyCode(vk2);
}
uint32_t TForm17::GetVirtualKey3() const {
    return keyCode(vk3);
}

void TForm17::FormShow() {
    QString* texts[3] = {&HotKeyText1, &HotKeyText2, &HotKeyText3};
    const QCheckBox* ctrl[3] = {Ctrl1, Ctrl2, Ctrl3};
    const QCheckBox* alt[3] = {Alt1, Alt2, Alt3};
    const QCheckBox* shift[3] = {Sh1, Sh2, Sh3};
    const QComboBox* key[3] = {vk1, vk2, vk3};
    // The modifiers always come in the order Ctrl, Alt, Shift, each followed by a space, then the
    // key's text; a row with no key gives a text such as "Ctrl Alt ".
    for (int i = 0; i < 3; ++i) {
        QString text;
        if (ctrl[i]->isChecked())
            text += QStringLiteral("Ctrl ");
        if (alt[i]->isChecked())
            text += QStringLiteral("Alt ");
        if (shift[i]->isChecked())
            text += QStringLiteral("Shift ");
        *texts[i] = text + key[i]->currentText();
    }
}

void TForm17::ClearChangeMarks() {
    // The dynamic property "Tag" is created on any control that lacks it.
    for (QWidget* control : std::initializer_list<QWidget*>{Ctrl1, Ctrl2, Ctrl3, Alt1, Alt2, Alt3,
                                                            Sh1, Sh2, Sh3, vk1, vk2, vk3})
        control->setProperty("Tag", 0);
}
