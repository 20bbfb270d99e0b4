/*
 * Drives the main form's start-up and shut-down through the FormTest fixture. The fixture records
 * modal calls in calls and beeps in beeps, and lets a test act inside a modal call through onCall.
 * The tests cover a first run, a second instance that finds the instance mutex held, an Unload
 * clicked inside the first-run dialog, and a start that finds a crash marker left behind. Each
 * test checks the form's flags, timers, workers and the crash marker, and FormDestroy is checked
 * for what it removes.
 */
#include "app/splash.h"
#include "form_fixture.h"
#include "platform/named_mutex.h"
#include "stats/float_info.h"
#include "support/test_env.h"

#include <QTimer>
#include <filesystem>
#include <map>

namespace {

// Every file below a folder with its size and modification time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>
listing(const std::string& root) {
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> out;
    // Passing an error_code means a missing or unreadable root gives a short or empty map instead
    // of an exception.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        // Directories get size 0, so only their modification times take part in the comparison.
        out[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                      entry.last_write_time()};
    }
    return out;
}

// The splash status text after a complete start, one line per stage. It is compared byte for byte,
// spelling included.
const char* const kEightLines = "Initializing... 0k.\n"
                                "Starting Statistis Manager... Ok.\n"
                                "Loading configuration and language pack... Ok.\n"
                                "Registering Hot Keys... Ok.\n"
                                "Starting File Manager... Ok.\n"
                                "Starting Process Respond Checker... Ok.\n"
                                "Starting Memory Optimizer... Ok.\n"
                                "Finalizing...";

} // namespace

using StartUp = FormTest;

TEST_F(StartUp, FirstRunInOrderThenACleanShutDown) {
    // This starts true, so the later EXPECT_FALSE passes only if the hook really ran during a
    // dialog with Form1 set.
    bool timersDuringLoad = true;
    onCall = [&](const modal::Call& call) {
        // The first-run choice comes after the configuration load; nothing
        // that saves or acts on processes may tick before the end.
        if (call.kind == modal::Kind::Dialog && Form1)
            timersDuringLoad =
                Form1->Timer1->isActive() || Form1->Timer3->isActive() || Form1->Timer5->isActive();
    };
    auto form = makeForm();
    form->FormCreate();

    ASSERT_TRUE(form->StartupComplete);
    ASSERT_TRUE(form->Splash);
    EXPECT_EQ(form->Splash->lStat->text().toStdString(), kEightLines);
    // The second status label must hold the same text as the first.
    EXPECT_EQ(form->Splash->lStat1->text(), form->Splash->lStat->text());

    // The language dialog, then the first-run notice with its beep.
    ASSERT_EQ(calls.size(), 2u);
    // The first-run language dialog is identified by its form class name.
    EXPECT_EQ(calls[0].kind, modal::Kind::Dialog);
    EXPECT_EQ(calls[0].text, QStringLiteral("TForm7"));
    EXPECT_EQ(calls[1].kind, modal::Kind::Message);
    EXPECT_EQ(calls[1].text, form->LangTexts[0]);
    EXPECT_EQ(calls[1].title, QStringLiteral("Velmaris"));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(timersDuringLoad);
    EXPECT_TRUE(form->FirstRun);

    EXPECT_TRUE(crashMarkerExists());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Label65->text(), QStringLiteral("No Crashes"));
    EXPECT_EQ(form->VersionInfoLabel->text(), QStringLiteral("Velmaris 6.0.3.515 Pro"));
    // TabSheet6 stays hidden after this start.
    EXPECT_FALSE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheet6)));
    EXPECT_TRUE(form->RespThread);
    EXPECT_TRUE(form->MemOptimizer);
    // After a full start these five timers run and Timer6 does not. Timer1 ticks every 2000 ms.
    for (QTimer* t : {form->Timer1, form->Timer2, form->Timer3, form->Timer5, form->TimerSem})
        EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
    EXPECT_FALSE(form->Timer6->isActive());
    EXPECT_EQ(form->Timer1->interval(), 2000);
    EXPECT_FALSE(form->isVisible()); // the main window is never shown at start

    // A clean end removes the marker, starts the closing notice, frees both workers and stops
    // Timer1.
    form->FormDestroy();
    EXPECT_FALSE(crashMarkerExists());
    EXPECT_TRUE(companionStarted()); // the closing notice
    EXPECT_FALSE(form->RespThread);
    EXPECT_FALSE(form->MemOptimizer);
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(StartUp, SecondInstanceStopsAtItsCheckAndTouchesNothing) {
    // The result starts as Failed, so the next assert shows that create itself reported Created.
    auto result = platform::NamedMutex::CreateResult::Failed;
    auto first = platform::NamedMutex::create(InstanceMutexName, &result);
    ASSERT_EQ(result, platform::NamedMutex::CreateResult::Created);
    const std::string root = vtest::TestEnv::root();
    // A snapshot of every file under the test root, taken before the second form starts.
    const auto before = listing(root);

    {
        // The block ends the form's life, so its shut-down also runs before the second snapshot.
        auto owned = makeForm();
        TForm1& form = *owned;
        form.FormCreate();
        EXPECT_TRUE(form.EndedAtCheck);
        EXPECT_FALSE(form.StartupComplete);
        EXPECT_FALSE(form.Splash); // freed with the unfinished start-up
        EXPECT_FALSE(form.RespThread);
        EXPECT_FALSE(form.MemOptimizer);
        EXPECT_EQ(form.FileWatcherCount, 0);
        EXPECT_EQ(form.HotKeysForm, nullptr);
        EXPECT_EQ(form.TrayIcon, nullptr);
        EXPECT_FALSE(form.Timer1->isActive());
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(beeps, 0);
        ASSERT_TRUE(PreviousInstance);
        EXPECT_TRUE(PreviousInstance->AlreadyRunning);
        // The second instance keeps no handle of its own on the mutex.
        EXPECT_FALSE(PreviousInstance->MutexHandle);
    } // the shut-down of such an instance does nothing either

    // The two snapshots are equal: no file was created, removed, resized or rewritten.
    EXPECT_EQ(listing(root), before);
    EXPECT_FALSE(companionStarted(300));
    // The first instance still holds the mutex alone.
    first.reset();
    // Once the first holder lets go the mutex is gone, so the second form kept no share of it.
    EXPECT_FALSE(platform::NamedMutex::exists(InstanceMutexName));
}

TEST_F(StartUp, UnloadDuringTheFirstRunDialogStopsTheStartUp) {
    // The Unload handler is called from inside the first-run dialog, while FormCreate is still in
    // progress.
    onCall = [](const modal::Call& call) {
        if (call.kind == modal::Kind::Dialog)
            Form1->LbSpeedButton3Click();
    };
    auto form = makeForm();
    form->FormCreate();

    EXPECT_TRUE(form->QuitRequested);
    EXPECT_FALSE(form->StartupComplete);
    EXPECT_FALSE(form->Splash);
    EXPECT_FALSE(form->RespThread); // the sequence ended before the workers
    EXPECT_FALSE(form->Timer1->isActive());
    // Only the language dialog was recorded; the start-up stopped before the notice.
    EXPECT_EQ(calls.size(), 1u); // the first-run notice never came
    EXPECT_TRUE(modal::cancelled());
    // The marker stays until FormDestroy, which removes it.
    EXPECT_TRUE(crashMarkerExists());

    form->FormDestroy();
    // This run wrote the marker and ended cleanly: the marker goes.
    EXPECT_FALSE(crashMarkerExists());
}

TEST_F(StartUp, AStartAfterACrashCountsIt) {
    platform::Registry registry;
    // A start time earlier than now, stored as the marker of a run that never removed it.
    const double lastStart = platform::nowDateTime() - 1.0;
    writeCrashMarker(registry, lastStart);
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    // The one marker left behind is counted as one crash.
    EXPECT_EQ(form->CrashCount, 1);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(form->LastStart, lastStart);
    EXPECT_DOUBLE_EQ(form->LastCrash, lastStart); // no tick time was stored
    EXPECT_EQ(form->Label65->text(), crashTimeText(lastStart));
    EXPECT_EQ(form->Label8->text(), crashTimeText(lastStart));
}
