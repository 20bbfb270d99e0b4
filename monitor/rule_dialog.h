#pragma once
// The rule dialog: the user sets the rule of one program. The dialog holds no
// rule of its own: the caller fills its controls, shows it modally, reads the
// controls back and writes the rule. Of its own it adds an automatic Ok after
// a countdown, keyboard answers, a painted importance scale and keeping itself
// in front while it is shown.
#include "monitor/radio_group.h"
#include "monitor/rule_record.h"
#include "ui_TForm2.h"

#include <QDialog>
#include <cstdint>

class QTimer;

class TForm2 : public QDialog, public Ui::TForm2 {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    uint32_t TargetPid = 0;       // the process asked about; 0 when a rule is edited
    int32_t CountdownSeconds = 0; // length of the automatic Ok; 0: none
    int32_t CountdownTicks = 0;   // countdown ticks so far
    bool Activated = false;       // shown and given the focus at least once

    QTimer* Timer1 = nullptr; // countdown, 1000 ms
    QTimer* Timer2 = nullptr; // keeping in front, 200 ms

    // Once the dialog has been activated, any change the user makes ends the
    // countdown for good; before that, the caller's presets do not.
    void StopCountdown();

    void FormCreate();
    void FormActivate();
    // A released key: Enter answers Ok, Esc the unknown answer, 1 to 5 the presets.
    void FormKeyUp(int key);
    void Timer1Timer();
    void Timer2Timer();
    void PaintBox1Paint();
    // Shows the importance track bar's hint anew while it is visible, so that
    // it follows the position.
    void AppShowHint();

    void LbSpeedButton1Click(); // "Unknown" and "It's a game!"
    void LbSpeedButton2Click(); // "Prohibition"
    void LbSpeedButton4Click(); // "Ok"
    void CheckBox1Click();      // "Enable restore", "Enable Zapstart", "Mem Optimize"
    void CheckBox2Click();      // "Enable multiproc."
    void RadioGroup1Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void RadioButton1Click(); // Min: 1
    void RadioButton2Click(); // Low: 20
    void RadioButton3Click(); // Medium: 50
    void RadioButton4Click(); // High: 60
    void RadioButton5Click(); // Max: 100

public slots:
    // The close box answers mrCancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Enter and Esc answer on their release; their press must reach nothing.
    static bool isAnswerKey(int key);
    const QEvent* previewed_ = nullptr;
};

// The rule level that a dialog's modal result gives: Ok the importance
// position (at least 1), Abort (the "Prohibition" button) 110, anything else
// (the close box) 50.
uint32_t RuleValueForResult(int modalResult, int importance);

// The controls of a dialog as a rule: Importance, Utilization, Spreading, the
// four options, Unknown and Game. Name, Path and every counter stay cleared.
proc ReadRuleDialog(const TForm2& dialog);
