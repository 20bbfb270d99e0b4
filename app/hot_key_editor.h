#pragma once
// The "Hot Keys" editor: three rows of modifiers and a key, one instance for
// the whole run. For now the key lists are empty, so no row has a key and no
// row's hot key is registered.
#include "ui_TForm17.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class TForm17 : public QDialog, public Ui::TForm17 {
    Q_OBJECT
public:
    explicit TForm17(QWidget* owner = nullptr);

    // Display texts of rows 1, 2 and 3 ("Ctrl Alt Space").
    QString HotKeyText1, HotKeyText2, HotKeyText3;

    // Modifier mask of a row: Alt 1, Ctrl 2, Shift 4.
    uint32_t GetModifiers1() const;
    uint32_t GetModifiers2() const;
    uint32_t GetModifiers3() const;
    // Key code of a row; 0 when its key list has no selection.
    uint32_t GetVirtualKey1() const;
    uint32_t GetVirtualKey2() const;
    uint32_t GetVirtualKey3() const;

    // Rebuilds the three display texts from the rows.
    void FormShow();
    // Clears the changed marks of the twelve controls.
    void ClearChangeMarks();
};
