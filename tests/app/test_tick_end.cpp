// What every monitoring tick does at its end, and Unload while a tick runs.
#include "app/splash.h"
#include "form_fixture.h"
#include "monitor/cycle_flags.h"

#include <QTimer>

using TickEnd = FormTest;

TEST_F(TickEnd, FreesTheSplashArmsMeasuringAndRearmsUnlessPaused) {
    onCall = inactiveNewRules;
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    ASSERT_TRUE(form->Splash);

    form->Timer1Timer();
    EXPECT_FALSE(form->Splash);
    EXPECT_FALSE(form->MainWindowShown);
    EXPECT_TRUE(form->Measuring);
    EXPECT_FALSE(form->ZapstartArmed); // one tick after Measuring
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(CycleBusy);
    EXPECT_EQ(form->WatchdogCounter, 0u);
    EXPECT_GT(form->LastTickTime, 0.0);

    form->Timer1Timer();
    EXPECT_TRUE(form->ZapstartArmed);

    // A tick that ends while paused leaves the timer off.
    form->Paused = true;
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(CycleBusy);
}

TEST_F(TickEnd, UnloadDuringATickEndsTheProgramFromTheTicksEnd) {
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    bool loopSurvivedUnload = false;
    QTimer::singleShot(0, form.get(), [&] {
        // Unload arrives while a tick lets messages run.
        CycleBusy = true;
        form->LbSpeedButton3Click();
        CycleBusy = false;
        QTimer::singleShot(20, form.get(), [&] {
            loopSurvivedUnload = true;
            form->Timer1Timer(); // the tick's end sees the request
        });
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); }); // a bound, not a timing
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(loopSurvivedUnload);
    EXPECT_TRUE(form->QuitRequested);
    EXPECT_FALSE(form->Timer1->isActive());
}
