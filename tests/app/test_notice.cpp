#include "app/splash.h"
#include "app/velmaris_application.h"
#include "form_fixture.h"

#include <QTimer>

using Notice = FormTest;

TEST_F(Notice, SoundTextAndSplash) {
    auto owned = makeForm();
    TForm1& form = *owned;
    form.Splash = new TForm8(&form);
    form.Splash->show();

    // During the box the splash is lowered and its timer off; afterwards it
    // is in front again.
    bool onTopDuring = true, timerDuring = true;
    onCall = [&](const modal::Call&) {
        onTopDuring = form.Splash->StayOnTop();
        timerDuring = form.Splash->Timer1->isActive();
    };
    form.ShowNotice(QStringLiteral("Hello"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, modal::Kind::Message);
    EXPECT_EQ(calls[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(onTopDuring);
    EXPECT_FALSE(timerDuring);
    EXPECT_TRUE(form.Splash->StayOnTop());
    EXPECT_TRUE(form.Splash->Timer1->isActive());

    // An empty text is the beep alone; the splash is not touched.
    onCall = nullptr;
    form.ShowNotice(QString());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(form.Splash->StayOnTop());

    // "Disable sound": the box without the beep, and nothing at all for an
    // empty text.
    form.CheckBox14->setChecked(true);
    form.ShowNotice(QStringLiteral("Quiet"));
    form.ShowNotice(QString());
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(beeps, 2);

    // The splash freed while the box is open is left alone afterwards.
    onCall = [&](const modal::Call&) { delete form.Splash.data(); };
    form.ShowNotice(QStringLiteral("Gone"));
    EXPECT_FALSE(form.Splash);
}

TEST_F(Notice, ExceptionBoxShowsTheMessageOrNothing) {
    showExceptionBox(std::make_exception_ptr(std::runtime_error("disk full")));
    showExceptionBox(std::make_exception_ptr(42));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, modal::Kind::Exception);
    EXPECT_EQ(calls[0].text, QStringLiteral("disk full"));
    EXPECT_EQ(calls[1].kind, modal::Kind::Exception);
    EXPECT_TRUE(calls[1].text.isEmpty());
}
