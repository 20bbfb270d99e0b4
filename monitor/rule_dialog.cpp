/*
 * Builds and runs the rule dialog. The constructor sets up a fixed-size, always-on-top window,
 * fills the spreading modes, wires every control to a handler and starts a one-second countdown
 * timer and a 200 ms front timer. Every user change reaches StopCountdown, which clears
 * CountdownSeconds only after the first activation, so presets the caller sets before showing the
 * dialog leave the countdown running. Keys pass through an event filter on every child: it
 * swallows Enter and Esc presses and answers on release through FormKeyUp, and previewed_ keeps
 * the form's own keyReleaseEvent from acting a second time. After the modal run,
 * RuleValueForResult and ReadRuleDialog turn the result code and the controls into a rule.
 */
#include "monitor/rule_dialog.h"

#include "app/modal.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

namespace {

// One flag per timer handler, shared by every dialog: a handler that lets
// messages run must not be entered again through them.
bool g_countdownBusy = false;
bool g_frontBusy = false;

// Pixel sizes rather than point sizes keep the texts the same height whatever the screen's DPI.
QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    // Dialog border with the system menu: a close box, nothing else.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Centring uses rect(), so it must come after the size is fixed.
    setFixedSize(474, 302);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // MS Sans Serif 8 pt, maroon 10 pt bold heading, at 96 DPI.
    setFont(pixelFont(QStringLiteral("DejaVu Sans"), 11));
    Label4->setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13, true));
    for (QLabel* label : {Label4, Label1, Label5})
        label->setStyleSheet(QStringLiteral("color: maroon;"));
    Image1->setAttribute(Qt::WA_TranslucentBackground);

    RadioGroup1->setItems({QStringLiteral("Name+Path"), QStringLiteral("Name only"),
                           QStringLiteral("All Folder"), QStringLiteral("Process Tree")});
    // Index 0, Name+Path, holds until the caller fills the dialog.
    RadioGroup1->setItemIndex(0);
    RadioGroup1->setToolTip(
        QStringLiteral("Name+Path for strong name resolving,\nName only - all files with this "
                       "name from any folder,\nAll folder - any program from this folder\nwill be "
                       "optimizing as well.\nProcess Tree for spread for all children processes"));

    // Speed buttons take no focus; buttons and boxes show the hand.
    for (QPushButton* button :
         {LbSpeedButton1, LbSpeedButton2, LbSpeedButton3, LbSpeedButton4, LbSpeedButton5}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
    }
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        box->setCursor(Qt::PointingHandCursor);

    // The Unknown and game buttons share one handler, and both only end the countdown.
    connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm2::LbSpeedButton1Click);
    connect(LbSpeedButton5, &QPushButton::clicked, this, &TForm2::LbSpeedButton1Click);
    connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm2::LbSpeedButton2Click);
    connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm2::LbSpeedButton4Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm2::CheckBox2Click);
    // Restore, Zapstart and memory options share one handler; multiproc has its own.
    for (QCheckBox* box : {CheckBox1, CheckBox3, CheckBox4})
        connect(box, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);
    connect(RadioGroup1, &TRadioGroup::itemIndexChanged, this, &TForm2::RadioGroup1Click);
    // QSlider emits valueChanged only when the value really changes, so a preset equal to the
    // current position does not end the countdown.
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm2::TrackBar2Change);
    connect(RadioButton1, &QRadioButton::clicked, this, &TForm2::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TForm2::RadioButton2Click);
    connect(RadioButton3, &QRadioButton::clicked, this, &TForm2::RadioButton3Click);
    connect(RadioButton4, &QRadioButton::clicked, this, &TForm2::RadioButton4Click);
    connect(RadioButton5, &QRadioButton::clicked, this, &TForm2::RadioButton5Click);

    // The form sees every key before its controls; the paint box paints here.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The timers are children of the dialog, so they are destroyed with it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);

    // Both timers tick from construction on, before the dialog is shown; this is why Timer2Timer
    // checks isVisible.
    FormCreate();
}

TForm2::~TForm2() = default;

// With CountdownSeconds at 0 no automatic Ok runs until something sets a length.
void TForm2::FormCreate() {
    CountdownSeconds = 0;
    CountdownTicks = 0;
    Activated = false;
    Timer1->start();
    Timer2->start();
}

void TForm2::FormActivate() {
    Activated = true;
}

void TForm2::StopCountdown() {
    if (Activated)
        CountdownSeconds = 0;
}

// With CountdownSeconds 3 the first three ticks show Ok (3 Sec.), (2 Sec.) and (1 Sec.). The
// fourth tick shows Ok (0 Sec.), raises CountdownTicks to 4, which is more than 3, and clicks Ok.
void TForm2::Timer1Timer() {
    if (g_countdownBusy)
        return;
    g_countdownBusy = true;
    if (CountdownSeconds != 0) {
        LbSpeedButton4->setText(
            QStringLiteral("Ok (%1 Sec.)").arg(CountdownSeconds - CountdownTicks));
        ++CountdownTicks;
        // Clicking the button sends its clicked signal, so the automatic answer takes the same
        // path as a user's Ok.
        if (CountdownTicks > CountdownSeconds)
            LbSpeedButton4->click();
    } else {
        // Once the countdown is stopped, the next tick puts back the plain caption.
        LbSpeedButton4->setText(QStringLiteral("Ok"));
    }
    g_countdownBusy = false;
}

void TForm2::Timer2Timer() {
    if (g_frontBusy)
        return;
    g_frontBusy = true;
    // Only a dialog that is shown is kept in front; before it is shown the
    // caller is still filling it.
    if (isVisible()) {
        // The dialog is raised and asks for the focus again every 200 ms while it is shown.
        raise();
        activateWindow();
    }
    g_frontBusy = false;
}

void TForm2::FormKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        done(modal::mrOk);
    if (key == Qt::Key_Escape) {
        // The unknown answer, through the controls so that their handlers run.
        LbSpeedButton1->setChecked(true);
        LbSpeedButton5->setChecked(false);
        CheckBox3->setChecked(false);
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        CheckBox4->setChecked(false);
        // Moving the importance bar to 40 triggers TrackBar1Change when 40 differs from the
        // current position. Esc still ends with mrOk, so RuleValueForResult gives 40 and
        // ReadRuleDialog reads Unknown set and the four options cleared.
        TrackBar1->setValue(40);
        done(modal::mrOk);
    }
    // The presets by the keys the importance group's hint names.
    switch (key) {
    // Digits call the radio handlers directly. They move the importance bar to 1, 20, 50, 60 or
    // 100 without checking any radio button.
    case Qt::Key_1:
        RadioButton1Click();
        break;
    case Qt::Key_2:
        RadioButton2Click();
        break;
    case Qt::Key_3:
        RadioButton3Click();
        break;
    case Qt::Key_4:
        RadioButton4Click();
        break;
    case Qt::Key_5:
        RadioButton5Click();
        break;
    default:
        break;
    }
}

// Bands go from green at the left to red at the right. A QRect made from two points includes both
// corners, so each band is 4 pixels wide and the bands meet. With w 200, the band at x 100 has red
// 127 and green 127.
void TForm2::PaintBox1Paint() {
    const int w = PaintBox1->width();
    const int h = PaintBox1->height();
    if (w <= 0 || h <= 0)
        return;
    // Drawn off screen and copied in one piece.
    QPixmap bitmap(w, h);
    bitmap.fill(PaintBox1->palette().color(QPalette::Window));
    QPainter p(&bitmap);
    for (int x = 0; x < w; x += 4) {
        const int red = std::clamp(x * 255 / w, 0, 255);
        const int green = std::clamp((w - x) * 255 / w, 0, 255);
        p.fillRect(QRect(QPoint(x, 1), QPoint(x + 3, h - 3)), QColor(red, green, 0));
    }
    // The sizes come from the paint box's own font, the words are drawn in Arial.
    const QFontMetrics metrics = PaintBox1->fontMetrics();
    p.setFont(pixelFont(QStringLiteral("Liberation Sans"), 11));
    // Low sits at the left, Medium is centred and High is right-aligned 2 pixels in. Each word is
    // drawn in black, then in white one pixel up and to the left, which gives a shadow.
    const int top = h / 2 - metrics.height() / 2;
    const QString low = QStringLiteral("Low");
    const QString medium = QStringLiteral("Medium");
    const QString high = QStringLiteral("High");
    const int mediumX = w / 2 - metrics.horizontalAdvance(medium) / 2;
    const int highX = w - metrics.horizontalAdvance(high) - 2;
    const QFontMetrics drawn(p.font());
    // drawText takes a baseline, so adding the ascent turns the top y into one.
    auto text = [&](int x, int y, const QString& s) { p.drawText(x, y + drawn.ascent(), s); };
    p.setPen(Qt::black);
    text(2, top, low);
    text(mediumX, top, medium);
    text(highX, top, high);
    p.setPen(Qt::white);
    text(1, top - 1, low);
    text(mediumX - 1, top - 1, medium);
    text(highX - 1, top - 1, high);
    p.end();
    QPainter(PaintBox1).drawPixmap(0, 0, bitmap);
}

void TForm2::AppShowHint() {
    // A tooltip must already be up with the mouse over the bar, so a change made by keyboard alone
    // shows none.
    if (QToolTip::isVisible() && TrackBar1->underMouse())
        QToolTip::showText(QCursor::pos(), TrackBar1->toolTip(), TrackBar1);
}

void TForm2::LbSpeedButton1Click() {
    StopCountdown();
}

void TForm2::LbSpeedButton2Click() {
    StopCountdown();
    // mrAbort is the result RuleValueForResult turns into the prohibition level.
    done(modal::mrAbort);
}

void TForm2::LbSpeedButton4Click() {
    done(modal::mrOk);
}

void TForm2::CheckBox1Click() {
    StopCountdown();
}

void TForm2::CheckBox2Click() {
    StopCountdown();
}

void TForm2::RadioGroup1Click() {
    StopCountdown();
}

void TForm2::TrackBar1Change() {
    StopCountdown();
    // The tooltip holds the position as a number, for example 40, before AppShowHint shows it
    // again.
    TrackBar1->setToolTip(QString::number(TrackBar1->value()));
    AppShowHint();
}

void TForm2::TrackBar2Change() {
    StopCountdown();
}

void TForm2::RadioButton1Click() {
    TrackBar1->setValue(1);
}
void TForm2::RadioButton2Click() {
    TrackBar1->setValue(20);
}
void TForm2::RadioButton3Click() {
    TrackBar1->setValue(50);
}
void TForm2::RadioButton4Click() {
    TrackBar1->setValue(60);
}
void TForm2::RadioButton5Click() {
    TrackBar1->setValue(100);
}

void TForm2::reject() {
    done(modal::mrCancel);
}

bool TForm2::isAnswerKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // The paint box's paint events are consumed here, so PaintBox1Paint paints inside a real paint
    // event, as QPainter on a widget requires.
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        PaintBox1Paint();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Enter and Esc answer when released; no control acts on them.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isAnswerKey(key->key()))
            return true;
    } else if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key the control ignores comes on to the form: seen once only.
        previewed_ = event;
        if (!key->isAutoRepeat())
            FormKeyUp(key->key());
        // Answer keys stop here; any other key goes on to the control.
        return isAnswerKey(key->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Without this, QDialog's own key handling would reject on an Esc press and accept on an Enter
    // press, before FormKeyUp answers on the release.
    if (isAnswerKey(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::keyReleaseEvent(QKeyEvent* event) {
    // Releases that did not pass a child's filter, such as those sent to the dialog itself, run
    // FormKeyUp here.
    if (event != previewed_ && !event->isAutoRepeat())
        FormKeyUp(event->key());
    QDialog::keyReleaseEvent(event);
}

void TForm2::changeEvent(QEvent* event) {
    // From the first activation on, StopCountdown takes effect.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QDialog::changeEvent(event);
}

uint32_t RuleValueForResult(int modalResult, int importance) {
    // Importance 0 with Ok gives 1; importance 60 gives 60.
    if (modalResult == modal::mrOk)
        return static_cast<uint32_t>(std::max(importance, 1));
    if (modalResult == modal::mrAbort)
        return kRuleProhibited;
    return 50;
}

proc ReadRuleDialog(const TForm2& dialog) {
    proc rule;
    rule.Importance = dialog.TrackBar1->value();
    rule.Utilization = dialog.TrackBar2->value();
    // A negative item index is read as 0, the first mode.
    rule.Spreading = static_cast<uint8_t>(std::max(dialog.RadioGroup1->itemIndex(), 0));
    rule.ReRun = dialog.CheckBox1->isChecked();
    rule.MultiProc = dialog.CheckBox2->isChecked();
    rule.Zapstart = dialog.CheckBox3->isChecked();
    rule.MemOpt = dialog.CheckBox4->isChecked();
    rule.Unknown = dialog.LbSpeedButton1->isChecked();
    rule.Game = dialog.LbSpeedButton5->isChecked();
    return rule;
}
