// The notice and the number and duration texts every page uses.
#include "app/form1.h"
#include "app/modal.h"
#include "app/splash.h"
#include "app/text_format.h"
#include "app/velmaris_application.h"

void TForm1::ShowNotice(const QString& text) {
    if (!CheckBox14->isChecked())
        modal::beep();
    if (text.isEmpty())
        return;
    NormalizeTopMosts();
    // Keep the splash out of the way of the box; it may be freed meanwhile.
    if (Splash)
        Splash->Lower();
    modal::showMessage(this, applicationTitle(), text);
    if (Splash)
        Splash->Raise();
}

QString TForm1::IntToGroupedStr(int64_t value) {
    return QString::fromStdString(intToGroupedStr(value));
}

QString TForm1::FloatToGroupedStr(platform::Extended value) {
    return QString::fromStdString(floatToGroupedStr(value));
}

QString TForm1::DurationToStr(platform::Extended seconds) {
    return QString::fromStdString(durationToStr(seconds));
}
