// The event log of the main window: the file, the View button's hint, the
// float window's list, and the log controls of the Options page.
#include "app/event_log.h"
#include "app/form1.h"
#include "app/log_viewer.h"
#include "platform/datetime.h"
#include "stats/float_info.h"

#include <QEvent>
#include <functional>

namespace {

// Runs a handler when the focus leaves a control, before the control's own
// handling: a spin box would put its previous value back into a text that is
// no number.
class FocusLeaveFilter : public QObject {
public:
    FocusLeaveFilter(QObject* parent, std::function<void()> onLeave)
        : QObject(parent), onLeave_(std::move(onLeave)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            onLeave_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onLeave_;
};

} // namespace

void TForm1::ConnectLogControls() {
    connect(CSpinEdit3, &QSpinBox::valueChanged, this, &TForm1::CSpinEdit3Change);
    CSpinEdit3->installEventFilter(new FocusLeaveFilter(CSpinEdit3, [this] { CSpinEdit3Exit(); }));
    connect(LbSpeedButton11, &QPushButton::clicked, this, &TForm1::LbSpeedButton11Click);
    connect(LbSpeedButton12, &QPushButton::clicked, this, &TForm1::LbSpeedButton12Click);
}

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

void TForm1::CSpinEdit3Change() {
    Label82->setText(QString::fromStdString(logLimitLabel(CSpinEdit3->value())));
}

void TForm1::CSpinEdit3Exit() {
    // A text that is no number reads as 0, and the edit shows it.
    const int typed = logLimitFromText(CSpinEdit3->cleanText().toStdString());
    if (CSpinEdit3->cleanText() != QString::number(typed))
        CSpinEdit3->setValue(typed);
    LogMaxLines = logLimitOnExit(LogMaxLines, typed);
    Label82->setText(QString::fromStdString(logLimitIdleLabel()));
}

void TForm1::LbSpeedButton11Click() {
    showLogViewer(this, LogPath.toStdString(), LogMaxLines);
}

void TForm1::LbSpeedButton12Click() {
    if (!askClearLog(this))
        return;
    clearLog(LogPath.toStdString());
    WriteLog(
        QString::fromStdString(logClearedText(platform::dateTimeToStr(platform::nowDateTime()))));
}
