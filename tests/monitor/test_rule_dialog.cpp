// The rule dialog offscreen: countdown, keys, presets and its answers.
#include "app/modal.h"
#include "monitor/rule_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses and releases a key where the focus would send it: at a control.
void typeKey(QWidget* target, int key) {
    // sendEvent delivers the event to the given widget right away, so the control gets the key
    // regardless of focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

} // namespace

TEST(RuleDialog, CountsDownThirtySecondsAndAnswersOkOnTheThirtyFirstTick) {
    TForm2 dialog;
    // With Timer1 stopped, only the explicit Timer1Timer calls advance the count.
    dialog.Timer1->stop(); // the test ticks by hand
    // With 30 seconds, tick 1 shows 30 and tick 30 shows 1.
    dialog.CountdownSeconds = 30;
    // The caller's presets come before activation and do not stop it.
    dialog.TrackBar1->setValue(73);
    dialog.CheckBox2->setChecked(true);
    dialog.RadioGroup1->setItemIndex(2);
    dialog.setResult(modal::mrNone);
    for (int tick = 1; tick <= 30; ++tick) {
        dialog.Timer1Timer();
        EXPECT_EQ(dialog.LbSpeedButton4->text(), QStringLiteral("Ok (%1 Sec.)").arg(31 - tick));
        ASSERT_EQ(dialog.result(), modal::mrNone) << tick;
    }
    // The 31st tick reaches 0 and answers Ok.
    dialog.Timer1Timer();
    EXPECT_EQ(dialog.LbSpeedButton4->text(), QStringLiteral("Ok (0 Sec.)"));
    EXPECT_EQ(dialog.result(), modal::mrOk);
    // Ok keeps the bar's 73 as the rule value.
    EXPECT_EQ(RuleValueForResult(dialog.result(), dialog.TrackBar1->value()), 73u);
}

TEST(RuleDialog, AUserActionAfterActivationStopsTheCountdownForGood) {
    TForm2 dialog;
    dialog.Timer1->stop();
    dialog.CountdownSeconds = 30;
    // Changes count as user actions only after FormActivate.
    dialog.FormActivate();
    dialog.Timer1Timer();
    // A preset to where the bar stands changes nothing and stops nothing.
    dialog.TrackBar1->setValue(50);
    dialog.CountdownSeconds = 30;
    // RadioButton3Click leaves the bar at 50, so no change signal fires and the count stays at 30.
    dialog.RadioButton3Click();
    EXPECT_EQ(dialog.CountdownSeconds, 30);
    // The radio button only sets the bar; the bar's change stops the count.
    dialog.RadioButton1->click();
    EXPECT_EQ(dialog.TrackBar1->value(), 1);
    EXPECT_EQ(dialog.TrackBar1->toolTip(), QStringLiteral("1"));
    EXPECT_EQ(dialog.CountdownSeconds, 0);
    dialog.Timer1Timer();
    // Once the count is 0, the button label loses its seconds.
    EXPECT_EQ(dialog.LbSpeedButton4->text(), QStringLiteral("Ok"));

    // Each action starts from a restored count of 30 and must bring it to 0.
    for (auto act : std::vector<std::function<void()>>{
             [&] { dialog.CheckBox4->click(); },
             [&] { dialog.LbSpeedButton5->click(); },
             [&] { dialog.RadioGroup1->setItemIndex(3); },
             [&] { dialog.TrackBar2->setValue(90); },
         }) {
        dialog.CountdownSeconds = 30;
        act();
        EXPECT_EQ(dialog.CountdownSeconds, 0);
    }
    // With the count at 0, forty ticks still give no Ok.
    for (int tick = 0; tick < 40; ++tick)
        dialog.Timer1Timer();
    EXPECT_NE(dialog.result(), modal::mrOk) << "nothing closes it by itself";
    // The two toggles are independent of each other.
    dialog.LbSpeedButton1->click();
    EXPECT_TRUE(dialog.LbSpeedButton1->isChecked());
    EXPECT_TRUE(dialog.LbSpeedButton5->isChecked());
}

TEST(RuleDialog, KeysAnswerAndPreset) {
    {
        TForm2 dialog;
        dialog.TrackBar1->setValue(88);
        dialog.LbSpeedButton5->setChecked(true);
        // Escape answers Ok with only the Unknown flag set; the bar's 88 and the checked button
        // are dropped.
        typeKey(dialog.TrackBar1, Qt::Key_Escape); // the unknown answer
        EXPECT_EQ(dialog.result(), modal::mrOk);
        const proc answer = ReadRuleDialog(dialog);
        EXPECT_TRUE(answer.Unknown);
        EXPECT_FALSE(answer.Game || answer.ReRun || answer.MultiProc || answer.Zapstart ||
                     answer.MemOpt);
        // The importance is 40 whatever the bar showed.
        EXPECT_EQ(answer.Importance, 40);
        EXPECT_EQ(RuleValueForResult(dialog.result(), answer.Importance), 40u);
    }
    {
        TForm2 dialog;
        // Digit keys preset the bar wherever they land: 3 gives 50 and 5 gives 100.
        typeKey(dialog.CheckBox1, Qt::Key_3);
        EXPECT_EQ(dialog.TrackBar1->value(), 50);
        typeKey(dialog.RadioGroup1->item(0), Qt::Key_5);
        EXPECT_EQ(dialog.TrackBar1->value(), 100);
        EXPECT_EQ(dialog.result(), 0) << "no answer yet";
        // Return answers Ok.
        typeKey(dialog.CheckBox1, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), modal::mrOk);
        EXPECT_TRUE(dialog.CheckBox1->isChecked()) << "Enter reached no control";
    }
}

TEST(RuleDialog, TheCloseBoxAnswersCancelAndProhibitionAbort) {
    TForm2 closed;
    closed.CountdownSeconds = 30;
    // Shown, the dialog is activated: a click stops the count.
    QTimer::singleShot(50, &closed, [&] {
        // After 50 ms inside the modal loop, the dialog has been shown and activated.
        EXPECT_TRUE(closed.Activated);
        closed.CheckBox3->click();
        EXPECT_EQ(closed.CountdownSeconds, 0);
        closed.close();
    });
    // The close box answers Cancel.
    EXPECT_EQ(modal::execModal(&closed), modal::mrCancel);

    TForm2 prohibited;
    // LbSpeedButton2 answers Abort, the prohibition.
    QTimer::singleShot(0, &prohibited, [&] { prohibited.LbSpeedButton2->click(); });
    EXPECT_EQ(modal::execModal(&prohibited), modal::mrAbort);
}

TEST(RuleDialog, ResultsAsRuleValues) {
    // Ok keeps the bar's position, with 0 raised to 1; Abort always gives 110; the other results
    // listed here give 50.
    const struct {
        int result, position;
        uint32_t value;
    } cases[] = {
        {modal::mrOk, 73, 73},     {modal::mrOk, 0, 1},       {modal::mrOk, 100, 100},
        {modal::mrAbort, 73, 110}, {modal::mrCancel, 73, 50}, {modal::mrNone, 73, 50},
        {modal::mrYes, 73, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleValueForResult(c.result, c.position), c.value)
            << c.result << " at " << c.position;
}
