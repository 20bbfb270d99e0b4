/*
 * Sets up the main window: its fixed size, fonts and styles, the timers, the popup menus of the
 * process list, tray, rules list and defaults box, and the five status bar panels. It also
 * connects handlers defined elsewhere in TForm1. The destructor runs FormDestroy unless Destroyed
 * is set, deletes the float window and clears the global Form1. An event filter on TabSheet4 keeps
 * its three buttons at the page bottom after every resize.
 */
#include "app/form1.h"

#include "app/hot_key_editor.h"
#include "app/program_picture.h"
#include "app/splash.h"
#include "platform/paths.h"
#include "stats/float_info.h"
#include "tools/file_watcher.h"
#include "tools/mem_optimizer.h"
#include "tools/resp.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

// Global pointer to the main window. The destructor clears it only when it points at that window.
TForm1* Form1 = nullptr;
bool WelcomeShown[5] = {};

namespace {

// Returns a stopped timer owned by owner, which is deleted with it; the caller decides whether to
// start it.
QTimer* makeTimer(QObject* owner, const char* name, int interval) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

// An empty shortcut leaves the action without one.
QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

QAction* addSeparator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Checkable items start checked.
QAction* addCheckItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = addItem(menu, name, caption);
    action->setCheckable(true);
    action->setChecked(true);
    return action;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    // Must run first: every widget used below is created by it.
    setupUi(this);
    // Single border with only the close box; the window keeps one size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    setFont(font);
    // The window keeps 892 by 576 pixels and is centred on the primary screen's available area
    // when a primary screen exists.
    setFixedSize(892, 576);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Link labels of the About page; the version label; the description.
    QFont link(QStringLiteral("DejaVu Sans"));
    link.setPixelSize(13);
    link.setBold(true);
    for (QLabel* label : {Label3, Label4, Label5, Label6, Label51}) {
        label->setFont(link);
        label->setStyleSheet(QStringLiteral("color: navy;"));
        // PlainText keeps the label text from being read as rich text.
        label->setTextFormat(Qt::PlainText);
    }
    QFont version(QStringLiteral("Liberation Sans"));
    version.setPixelSize(11);
    VersionInfoLabel->setFont(version);
    VersionInfoLabel->setStyleSheet(QStringLiteral("color: blue;"));
    QFont memo(QStringLiteral("DejaVu Sans"));
    memo.setPixelSize(13);
    Memo1->setFont(memo);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(239, 249, 250); }"));
    QFont processor(QStringLiteral("Liberation Sans"));
    processor.setPixelSize(11);
    Label95->setFont(processor);
    Label95->setStyleSheet(QStringLiteral("color: purple;"));
    Edit7->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    // Stops the columns of the three lists from being reordered by dragging their headers.
    for (QTreeWidget* list : {ListView1, ListView2, ListView3})
        list->header()->setSectionsMovable(false);
    ListView3->setColumnWidth(0, 100);
    ListView3->setColumnWidth(1, 100);

    // Two 16-pixel program pictures; the second one becomes the window icon.
    ImageList1 = {programPicture(16), programPicture(16)};
    setWindowIcon(ImageList1[1]);

    CreateTimers();
    BuildMenus();
    ConnectRuleHandlers();
    CreateStatusPanels();
    // Resizes of TabSheet4 now reach eventFilter below.
    TabSheet4->installEventFilter(this);

    LangFiles.assign(kMaxLangFiles, QString());
    CompanionFolder = platform::programDir();
}

TForm1::~TForm1() {
    // Skipped when Destroyed is already set.
    if (!Destroyed)
        FormDestroy();
    // The float window lives as long as the main window.
    if (Form12) {
        // Deleted here so the float window never outlives the main window, and the pointer is
        // cleared.
        delete Form12;
        Form12 = nullptr;
    }
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateTimers() {
    // Form values; Timer2 and TimerSem tick from the creation of the window,
    // Timer1, Timer3 and Timer5 start at the end of the start-up.
    Timer1 = makeTimer(this, "Timer1", 2000);
    Timer2 = makeTimer(this, "Timer2", 1000);
    Timer3 = makeTimer(this, "Timer3", 300000);
    Timer5 = makeTimer(this, "Timer5", 300000);
    Timer6 = makeTimer(this, "Timer6", 1000);
    TimerSem = makeTimer(this, "TimerSem", 100);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    connect(Timer5, &QTimer::timeout, this, &TForm1::Timer5Timer);
    connect(TimerSem, &QTimer::timeout, this, &TForm1::TimerSemTimer);
    // Only these two start here; the others are only created and configured.
    Timer2->start();
    TimerSem->start();
}

// Builds the five popup menus. In this function only Exit1, OptimizeNow1, Pause1 and
// SaveCurrentSettingsasDefsNow1 get handlers; the other actions get names, captions and shortcuts.
void TForm1::BuildMenus() {
    // Process list.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Setpriority1 = addItem(PopupMenu1, "Setpriority1",
                           QStringLiteral("Set rules for selected process (Enter or Double Click)"),
                           QKeySequence(QStringLiteral("Ctrl+E")));
    addSeparator(PopupMenu1, "N1");
    EmulateActivety1 =
        addItem(PopupMenu1, "EmulateActivety1", QStringLiteral("Emulate Hard Activity"),
                QKeySequence(QStringLiteral("Ctrl+A")));
    addSeparator(PopupMenu1, "N2");
    Findwindow1 = addItem(PopupMenu1, "Findwindow1", QStringLiteral("Find window by process"),
                          QKeySequence(QStringLiteral("Ctrl+F")));
    addSeparator(PopupMenu1, "N6");
    // The submenu is owned by PopupMenu1, and the action addMenu returns is kept as
    // CurrentProcessWindows1.
    auto* windows = new QMenu(QStringLiteral("Current Process' Windows"), PopupMenu1);
    CurrentProcessWindows1 = PopupMenu1->addMenu(windows);
    CurrentProcessWindows1->setObjectName(QStringLiteral("CurrentProcessWindows1"));
    Restore2 = addItem(windows, "Restore2", QStringLiteral("Restore Visible"),
                       QKeySequence(QStringLiteral("Ctrl+R")));
    RestoreAll1 = addItem(windows, "RestoreAll1", QStringLiteral("Restore All"),
                          QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    addSeparator(windows, "N9");
    Maximize1 = addItem(windows, "Maximize1", QStringLiteral("Maximize Visible"),
                        QKeySequence(QStringLiteral("Ctrl+X")));
    MaximizeAll1 = addItem(windows, "MaximizeAll1", QStringLiteral("Maximize All"),
                           QKeySequence(QStringLiteral("Ctrl+Alt+X")));
    Minimize1 = addItem(windows, "Minimize1", QStringLiteral("Minimize Visible"),
                        QKeySequence(QStringLiteral("Ctrl+N")));
    MinimizeAll1 = addItem(windows, "MinimizeAll1", QStringLiteral("Minimize All"),
                           QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    addSeparator(windows, "N10");
    Show1 = addItem(windows, "Show1", QStringLiteral("Show"));
    Hide1 = addItem(windows, "Hide1", QStringLiteral("Hide"));
    addSeparator(windows, "N11");
    ReturntoScreen1 = addItem(windows, "ReturntoScreen1", QStringLiteral("Return to the Screen"));
    ReturntoScreen1->setToolTip(QStringLiteral("Return to the screen when it out of the screen"));
    addSeparator(PopupMenu1, "N7");
    Memory1 = addItem(PopupMenu1, "Memory1", QStringLiteral("Show memory info"),
                      QKeySequence(QStringLiteral("Ctrl+M")));
    addSeparator(PopupMenu1, "N12");
    ShowModules1 = PopupMenu1->addMenu(new QMenu(QStringLiteral("Show Modules"), PopupMenu1));
    ShowModules1->setObjectName(QStringLiteral("ShowModules1"));
    ShowChildren1 = PopupMenu1->addMenu(new QMenu(QStringLiteral("Show Children"), PopupMenu1));
    ShowChildren1->setObjectName(QStringLiteral("ShowChildren1"));
    ShowParent1 = PopupMenu1->addMenu(new QMenu(QStringLiteral("Show Parent"), PopupMenu1));
    ShowParent1->setObjectName(QStringLiteral("ShowParent1"));
    ShowParent1->setToolTip(QStringLiteral("Show Parent Process"));
    addSeparator(PopupMenu1, "N13");
    ShowFlowProcessInfo1 =
        addItem(PopupMenu1, "ShowFlowProcessInfo1", QStringLiteral("Watch Process (Ctrl-Click)"));
    addSeparator(PopupMenu1, "N14");
    SuspendResumeselectedprocess1 = addItem(PopupMenu1, "SuspendResumeselectedprocess1",
                                            QStringLiteral("Suspend/Resume selected process"),
                                            QKeySequence(QStringLiteral("Ctrl+S")));
    Kill1 = addItem(PopupMenu1, "Kill1", QStringLiteral("Kill selected process"),
                    QKeySequence(QStringLiteral("Del")));
    Killprocesstree1 =
        addItem(PopupMenu1, "Killprocesstree1", QStringLiteral("Kill process' SubTree"),
                QKeySequence(QStringLiteral("Shift+Del")));
    KillAllProcessTreeUpandDown1 = addItem(PopupMenu1, "KillAllProcessTreeUpandDown1",
                                           QStringLiteral("Kill All Process' Tree (Up and Down)"),
                                           QKeySequence(QStringLiteral("Ctrl+Del")));

    // Tray menu.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Restore1 = addItem(PopupMenu2, "Restore1", QStringLiteral("Restore"));
    // The default action is shown in bold in the tray menu.
    PopupMenu2->setDefaultAction(Restore1);
    N3 = addSeparator(PopupMenu2, "N3");
    Pause1 = addCheckItem(PopupMenu2, "Pause1", QStringLiteral("Enabled"));
    OptimizeMemory1 =
        addCheckItem(PopupMenu2, "OptimizeMemory1", QStringLiteral("Optimize Memory"));
    Zapstart1 = addCheckItem(PopupMenu2, "Zapstart1", QStringLiteral("Zap Start"));
    N5 = addSeparator(PopupMenu2, "N5");
    OptimizeNow1 = addItem(PopupMenu2, "OptimizeNow1", QStringLiteral("Optimize Now"));
    N4 = addSeparator(PopupMenu2, "N4");
    Exit1 = addItem(PopupMenu2, "Exit1", QStringLiteral("Exit"));
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(OptimizeNow1, &QAction::triggered, this, &TForm1::OptimizeNow1Click);

    // Rules list.
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Add1 = addItem(PopupMenu3, "Add1", QStringLiteral("Add"), QKeySequence(QStringLiteral("Ins")));
    Edit8 =
        addItem(PopupMenu3, "Edit8", QStringLiteral("Edit"), QKeySequence(QStringLiteral("F2")));
    Delete1 = addItem(PopupMenu3, "Delete1", QStringLiteral("Delete"),
                      QKeySequence(QStringLiteral("Del")));
    N8 = addSeparator(PopupMenu3, "N8");
    GotoProcesses1 = addItem(PopupMenu3, "GotoProcesses1", QStringLiteral("Go to Processes"));

    // "Get" of the shared rules.
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    LoadAllData1 = addItem(PopupMenu4, "LoadAllData1", QStringLiteral("Load All Data"));
    LoadONLYmystoreddata1 =
        addItem(PopupMenu4, "LoadONLYmystoreddata1", QStringLiteral("Load ONLY my stored data"));

    // "Auto save defaults".
    PopupMenu5 = new QMenu(this);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    SaveCurrentSettingsasDefsNow1 = addItem(PopupMenu5, "SaveCurrentSettingsasDefsNow1",
                                            QStringLiteral("Save Current Settings as Defs Now!"));
    SaveCurrentSettingsasDefsNow1->setToolTip(SaveCurrentSettingsasDefsNow1->text());
    connect(SaveCurrentSettingsasDefsNow1, &QAction::triggered, this, &TForm1::SaveRuleDefaults);

    // Each list and box opens its menu at the mouse.
    auto popupAt = [](QWidget* widget, QWidget* origin, QMenu* menu) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, menu,
                [origin, menu](const QPoint& pos) { menu->popup(origin->mapToGlobal(pos)); });
    };
    popupAt(ListView1, ListView1->viewport(), PopupMenu1);
    popupAt(ListView2, ListView2->viewport(), PopupMenu3);
    popupAt(CheckBox17, CheckBox17, PopupMenu5);

    // Handlers of the shell that the form binds.
    connect(LbSpeedButton3, &QPushButton::clicked, this, &TForm1::LbSpeedButton3Click);
    connect(LbSpeedButton6, &QPushButton::clicked, this, &TForm1::LbSpeedButton6Click);
    // The tray's Pause1 runs the same handler as LbSpeedButton6.
    connect(Pause1, &QAction::triggered, this, &TForm1::LbSpeedButton6Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    connect(CheckBox6, &QCheckBox::toggled, this, &TForm1::CheckBox6Click);
    connect(CheckBox8, &QCheckBox::toggled, this, &TForm1::CheckBox8Click);
    ConnectLogControls();
    connect(CheckBox9, &QCheckBox::toggled, this, &TForm1::CheckBox9Click);
    connect(CheckBox12, &QCheckBox::toggled, this, &TForm1::CheckBox12Click);
    connect(CheckBox15, &QCheckBox::toggled, this, &TForm1::CheckBox15Click);
    connect(CheckBox16, &QCheckBox::toggled, this, &TForm1::CheckBox16Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox1Change);
}

void TForm1::CreateStatusPanels() {
    // Width and starting text of each of the five panels, shown until real values are written.
    const struct {
        int width;
        const char* text;
    } panels[5] = {{150, "Processes: Unknown"},
                   {150, "Threads: Unknown"},
                   {150, "CPU Usage: 100%"},
                   {350, "Memory: 000,000,000 / 000,000,000"},
                   {50, "00:00:00"}};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(QString::fromLatin1(panels[i].text), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(panels[i].width);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        StatusBar1->addWidget(panel);
        // Keeps each label by index for later updates.
        StatusPanels[i] = panel;
    }
    StatusBar1->setFixedHeight(19);
    QFont status(QStringLiteral("Liberation Sans"));
    status.setPixelSize(11);
    StatusBar1->setFont(status);
}

// Acts only on TabSheet4's resize and passes every event on without filtering any.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabSheet4 && event->type() == QEvent::Resize)
        LayoutStatisticsButtons();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::LayoutStatisticsButtons() {
    // The three buttons sit 5 pixels above the bottom of the page.
    for (QPushButton* button : {LbSpeedButton8, LbSpeedButton9, LbSpeedButton10})
        button->move(button->x(), TabSheet4->height() - button->height() - 5);
}
