// The tray icon: shown where a tray exists; a click shows or hides the main
// window, the right button opens the tray menu.
#include "app/form1.h"

#include <QMenu>
#include <QSystemTrayIcon>

void TForm1::SetUpTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(ImageList1[1], this);
    TrayIcon->setToolTip(QStringLiteral("Velmaris"));
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    TrayIcon1Click();
                else if (reason == QSystemTrayIcon::Context)
                    PopupMenu2->popup(QCursor::pos());
            });
    TrayIcon->show();
}

void TForm1::UpdateTrayIcon(int32_t) {}

void TForm1::TrayIcon1Click() {
    if (MainWindowShown) {
        hide();
        MainWindowShown = false;
    } else {
        show();
        raise();
        activateWindow();
        MainWindowShown = true;
    }
}

void TForm1::CheckBox4Click() {
    Zapstart1->setChecked(CheckBox4->isChecked());
}
