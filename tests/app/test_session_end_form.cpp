#include "app/session_watch.h"
#include "form_fixture.h"

using SessionEndForm = FormTest;

TEST_F(SessionEndForm, RefusedKeepsTheMarkerAllowedRemovesIt) {
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    ASSERT_TRUE(crashMarkerExists());

    // "Disable Shutdown" and no command of our own: refused.
    form->CheckBox3->setChecked(true);
    EXPECT_FALSE(form->WMQueryEndSession());
    EXPECT_FALSE(form->SessionEnding);
    EXPECT_TRUE(crashMarkerExists());

    // Our own power command: allowed, and the marker goes before anyone can
    // kill us.
    form->OwnShutdown = true;
    EXPECT_TRUE(form->WMQueryEndSession());
    EXPECT_TRUE(form->SessionEnding);
    EXPECT_FALSE(crashMarkerExists());

    // Called off again (logind): the marker comes back, so that a later
    // crash is still noticed.
    form->SessionEndCancelled();
    EXPECT_TRUE(crashMarkerExists());
    form->FormDestroy();
    EXPECT_FALSE(crashMarkerExists());
    // The session ends: no closing notice.
    EXPECT_FALSE(companionStarted(300));
}

TEST_F(SessionEndForm, LogindSignalsReachTheDecision) {
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    TForm1* main = form.get();
    // Without logind the watch only listens to the session manager.
    SessionWatch watch([main] { return main->WMQueryEndSession(); },
                       [main] { main->SessionEndCancelled(); });
    watch.PrepareForShutdown(true);
    EXPECT_TRUE(form->SessionEnding);
    EXPECT_FALSE(crashMarkerExists());
    watch.PrepareForShutdown(false);
    EXPECT_TRUE(crashMarkerExists());
}
