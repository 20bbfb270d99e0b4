// The event log of the main window: the file, the View button's hint and the
// float window's list.
#include "app/event_log.h"
#include "app/form1.h"
#include "stats/float_info.h"

void TForm1::WriteLog(const QString& text) {
    if (!CheckBox8->isChecked())
        return;
    Log.setPath(LogPath.toStdString());
    const std::string entry = Log.write(text.toStdString());
    for (int i = 0; i < EventLog::kHintLines; ++i)
        LastLogLines[i] = QString::fromStdString(Log.lastLogLines()[i]);
    LbSpeedButton11->setToolTip(plainToolTip(Log.hint()));
    if (Form12)
        addFloatLogLine(*Form12->ListBox1, QString::fromStdString(entry));
}

void TForm1::CheckBox8Click() {
    CheckBox11->setEnabled(CheckBox8->isChecked());
    LayoutFloatInfo();
}
