/*
 * Builds the fixed-size, always-on-top language dialog from its generated form and ends it with
 * mrOk when the Ok button is clicked.
 */
#include "app/language_dialog.h"

#include "app/modal.h"

TForm7::TForm7(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(249, 68);
    connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm7::LbSpeedButton4Click);
}

void TForm7::LbSpeedButton4Click() {
    done(modal::mrOk);
}
