#pragma once
// The float information window: the newest log lines and two level bars.
// For now it only has its layout; it is shown while "Float Info" is ticked.
#include "ui_TForm12.h"

#include <QWidget>

class TForm12 : public QWidget, public Ui::TForm12 {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);
};

// The one float information window, created by the start-up.
extern TForm12* Form12;
