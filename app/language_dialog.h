#pragma once
// "Select Language": the first run's choice of language.
#include "ui_TForm7.h"

#include <QDialog>

class TForm7 : public QDialog, public Ui::TForm7 {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);

    void LbSpeedButton4Click();
};
