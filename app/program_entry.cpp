#include "app/program_entry.h"

#include "app/form1.h"
#include "app/session_watch.h"
#include "app/signal_watch.h"
#include "app/velmaris_application.h"

#include <QApplication>
#include <memory>

int runVelmaris(QApplication& app) {
    // The main window is never shown at start; the tray and the hot keys
    // show it. Closing windows does not end the program, Unload does.
    app.setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Velmaris"));
    setApplicationTitle(QStringLiteral("Velmaris"));

    std::unique_ptr<TForm1> form;
    std::unique_ptr<SignalWatch> signalWatch;
    std::unique_ptr<SessionWatch> session;
    try {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        TForm1* main = form.get();
        signalWatch = std::make_unique<SignalWatch>([main](int) { main->LbSpeedButton3Click(); });
        main->FormCreate();
        if (!main->EndedAtCheck && !main->QuitRequested) {
            session = std::make_unique<SessionWatch>([main] { return main->WMQueryEndSession(); },
                                                     [main] { main->SessionEndCancelled(); });
            main->Session = session.get();
            main->CheckBox3Click();
            app.exec();
        }
    } catch (...) {
        showExceptionBox(std::current_exception());
    }
    if (form) {
        try {
            form->FormDestroy();
        } catch (...) {
            showExceptionBox(std::current_exception());
        }
        // The inhibitors go only after the settings are stored.
        form->Session = nullptr;
        session.reset();
        form.reset();
    }
    signalWatch.reset();
    return 0;
}
