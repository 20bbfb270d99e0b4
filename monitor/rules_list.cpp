// The rules list: its rows, Add, Edit and Delete, the three-state column
// sorting, and the way from a rule to its running process.
#include "monitor/rules_list.h"

#include "app/event_log.h"
#include "app/form1.h"
#include "app/modal.h"
#include "app/program_picture.h"
#include "app/splash.h"
#include "app/text_format.h"
#include "monitor/rule_dialog.h"
#include "monitor/rule_identity.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "platform/paths.h"
#include "stats/float_info.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <unordered_set>

namespace {

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Joins name and path with a 0x01 byte. This keeps name "ab" with path "c" apart from name "a"
// with path "bc", as long as neither text holds that byte.
std::string ruleKey(std::string_view name, std::string_view path) {
    std::string key(name);
    key += '\x01';
    key += path;
    return key;
}

// Draws a sort mark on a transparent 16 by 16 pixmap: a grey triangle pointing up when up is true,
// and pointing down otherwise.
QIcon triangle(bool up) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 96));
    const QPolygonF shape =
        up ? QPolygonF({{4, 11}, {12, 11}, {8, 5}}) : QPolygonF({{4, 5}, {12, 5}, {8, 11}});
    p.drawPolygon(shape);
    return QIcon(pixmap);
}

// Draws two red bars on a transparent 16 by 16 pixmap.
QIcon pauseMark() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(4, 3, 3, 10), QColor(200, 0, 0));
    p.fillRect(QRect(9, 3, 3, 10), QColor(200, 0, 0));
    return QIcon(pixmap);
}

// Enter and the mouse over the rules list. It keeps the list's pointers of
// its own: it still sees events while the main window is taken apart.
class RulesListFilter : public QObject {
public:
    // The filter is parented to the form, so Qt deletes it along with the form. The list and
    // viewport pointers are taken now and are only compared against, never called.
    explicit RulesListFilter(TForm1* form)
        : QObject(form), form_(form), list_(form->ListView2),
          viewport_(form->ListView2->viewport()) {}

protected:
    // Always returns false, so the list still handles each key and mouse event itself after the
    // form has seen it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                form_->ListView2DblClick();
        } else if (watched == viewport_ && event->type() == QEvent::MouseMove) {
            // The position is in viewport coordinates, since this branch only sees the viewport's
            // events.
            form_->ListView2MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        return false;
    }

private:
    TForm1* form_;
    const QObject* list_;
    const QObject* viewport_;
};

// Raises the dialog over our stay-on-top windows while it is shown and puts
// them back afterwards, however the dialog ends.
class DialogStacking {
public:
    // Takes Form12 out of stay-on-top while the dialog is up. It remembers whether Form12 was on
    // top, so the destructor restores only what was changed here.
    DialogStacking(TForm1& form) : form_(form) {
        if (Form12) {
            floatOnTop_ = Form12->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            SetStayOnTop(Form12, false);
        }
    }
    // Lowering is a separate call, so a caller can leave the splash where it is. The flag makes
    // the destructor raise the splash again only if it was lowered here.
    void lowerSplash() {
        if (form_.Splash) {
            form_.Splash->Lower();
            splashLowered_ = true;
        }
    }
    // Restores the splash first, then Form12. Both are checked again, since either may be gone by
    // the time the scope ends.
    ~DialogStacking() {
        if (splashLowered_ && form_.Splash)
            form_.Splash->Raise();
        if (Form12 && floatOnTop_)
            SetStayOnTop(Form12, true);
    }
    DialogStacking(const DialogStacking&) = delete;
    DialogStacking& operator=(const DialogStacking&) = delete;

    // Changing window flags hides a visible widget in Qt, so the window is shown again afterwards.
    // When the flag already has the wanted value, nothing is touched and the window is not hidden
    // at all.
    static void SetStayOnTop(QWidget* window, bool on) {
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
            return;
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            window->show();
    }

private:
    TForm1& form_;
    bool floatOnTop_ = false;
    bool splashLowered_ = false;
};

} // namespace

// ---- Plain parts ----

QString RuleText(const proc& rule) {
    QString text;
    if (rule.Game)
        text += QLatin1Char('G');
    if (rule.Unknown)
        text += QLatin1Char('U');
    if (rule.RuleValue == 0)
        text += QLatin1Char('I');
    if (rule.RuleValue == kRuleProhibited)
        text += QLatin1Char('N');
    return text + QString::number(rule.RuleValue);
}

// The share is seconds divided by the accumulator, times 1000000, with two decimals. For example,
// 2 seconds over an accumulator of 4000000 gives "0.50". An accumulator of 0 shows "0" instead of
// dividing.
QString RunTimeText(long double seconds, long double accumulator) {
    const QString share =
        accumulator == 0
            ? QStringLiteral("0")
            : QString::number(static_cast<double>(seconds / accumulator * 1000000), 'f', 2);
    return qtext(durationToStr(seconds)) + QStringLiteral(" (") + share + QStringLiteral("%)");
}

// Returns the cells in column order: name, rule cell, folder, run count, run time and total run
// time.
QStringList RuleRowTexts(const proc& rule, const QString& ruleCell, long double runAccumulator,
                         long double totalAccumulator) {
    return {qtext(rule.Name),
            ruleCell,
            qtext(rule.Path),
            QString::number(static_cast<uint32_t>(rule.RunCount)),
            RunTimeText(rule.RunTime, runAccumulator),
            RunTimeText(rule.TotalRunTime, totalAccumulator)};
}

// Gives each rule row a rule serial. Rows whose tag RuleOfSerial still resolves keep it. The rest
// are matched by exact name and folder to an unclaimed rule, preferring one whose RuleText equals
// the row's rule cell, then any rule of the same program. Each serial goes to one row at most.
void TieRuleRows(RowList& rows) {
    std::unordered_set<uint64_t> claimed;
    bool untied = false;
    for (int row = 0; row < rows.count(); ++row) {
        const uint64_t tag = rows.tag(row);
        if (tag != 0 && RuleOfSerial(tag))
            claimed.insert(tag);
        else
            untied = true;
    }
    // When every row is already tied, the map of rules is never built.
    if (!untied)
        return;
    std::unordered_map<std::string, std::vector<uint32_t>> rulesOf;
    // Rules are grouped by exact name and folder, letter case included. Each group is in table
    // order, so earlier rules are offered first.
    for (uint32_t j = 0; j < NumProcsList; ++j)
        rulesOf[ruleKey(ProcsList[j].Name, ProcsList[j].Path)].push_back(j);
    for (int row = 0; row < rows.count(); ++row) {
        if (claimed.count(rows.tag(row)))
            continue;
        const auto it = rulesOf.find(
            ruleKey(rows.text(row, rcName).toStdString(), rows.text(row, rcPath).toStdString()));
        if (it == rulesOf.end())
            continue;
        uint64_t chosen = 0;
        // Two passes: the first requires the row's rule cell to equal RuleText, and the second
        // drops that test. For example, two rules of one program at 30 and 50 go to the rows
        // showing 30 and 50, not both to the first row.
        for (bool sameText : {true, false}) {
            for (uint32_t j : it->second) {
                const uint64_t serial = RuleSerial(j);
                if (claimed.count(serial) ||
                    (sameText && RuleText(ProcsList[j]) != rows.text(row, rcRule)))
                    continue;
                chosen = serial;
                break;
            }
            if (chosen)
                break;
        }
        // A row that finds no unclaimed rule keeps its old tag.
        if (chosen) {
            rows.setTag(row, chosen);
            claimed.insert(chosen);
        }
    }
}

// Does the work only when the rows or the rules have changed since the last refresh, judged by the
// two generation numbers.
void RuleRowIndex::refresh(RowList& rows) {
    if (rows.generation() == rowsGeneration_ && RulesGeneration() == rulesGeneration_)
        return;
    TieRuleRows(rows);
    rowOfSerial_.clear();
    // Untagged rows (tag 0) are left out, and try_emplace keeps the first row of a serial.
    for (int row = 0; row < rows.count(); ++row)
        if (const uint64_t tag = rows.tag(row))
            rowOfSerial_.try_emplace(tag, row);
    rowsGeneration_ = rows.generation();
    rulesGeneration_ = RulesGeneration();
}

int RuleRowIndex::rowOf(RowList& rows, uint32_t rule) {
    refresh(rows);
    const auto it = rowOfSerial_.find(RuleSerial(rule));
    // Returns -1 when no row holds the rule's serial or when that serial is 0.
    return it == rowOfSerial_.end() || it->first == 0 ? -1 : it->second;
}

// refresh runs first, so the row has been tied to a rule if one fits. The result is none when the
// tag names no current rule.
std::optional<uint32_t> RuleRowIndex::ruleOf(RowList& rows, int row) {
    refresh(rows);
    return RuleOfSerial(rows.tag(row));
}

// Names compare in upper case. Rule cells shorter than 5 characters are padded with leading zeros,
// so "30" becomes "00030" and sorts before "00110". The run count compares as a number, which is 0
// when the text is not numeric. Other columns compare as plain text.
RowSortKey RuleSortKey(const RowList& rows, int row, int column) {
    RowSortKey key;
    const QString text = rows.text(row, column);
    switch (column) {
    case rcName:
        key.text = text.toUpper();
        break;
    case rcRule:
        key.text = text.size() < 5 ? text.rightJustified(5, u'0') : text;
        break;
    case rcRunned:
        key.number = text.toLongLong();
        break;
    default:
        key.text = text;
        break;
    }
    return key;
}

int CompareRuleRows(const RowList& rows, int a, int b, int column, int direction) {
    return CompareSortKeys(RuleSortKey(rows, a, column), RuleSortKey(rows, b, column), direction);
}

// Clicking the sorted column steps the direction 0, 1, 2 and back to 0. Clicking another column
// starts at 1. For example, direction 2 on the same column gives (2 + 1) % 3 = 0, which means
// unsorted.
int NextSortDirection(int clickedColumn, int sortColumn, int direction) {
    return clickedColumn == sortColumn ? (direction + 1) % 3 : 1;
}

// ---- The main window's side ----

void TForm1::ConnectRuleHandlers() {
    // The shared small images: 0 a suspended process, 1 a program without an
    // icon, 2 a system process or our own, 3 and 4 the sort marks.
    ImageList2 = {pauseMark(), DefaultProgramPicture(), programPicture(16), triangle(true),
                  triangle(false)};
    // Both row lists hold a pointer to ImageList2, and its slot order is the one that
    // ListView2ColumnClick relies on for the sort marks.
    ProcessRows = std::make_unique<TreeRowList>(ListView1, &ImageList2);
    RuleRows = std::make_unique<TreeRowList>(ListView2, &ImageList2);

    connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm1::LbSpeedButton1Click);
    connect(LbSpeedButton5, &QPushButton::clicked, this, &TForm1::LbSpeedButton5Click);
    connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm1::LbSpeedButton2Click);
    connect(Add1, &QAction::triggered, this, &TForm1::Add1Click);
    connect(Edit8, &QAction::triggered, this, &TForm1::Edit8Click);
    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    // The menu's short cuts work while the list has the focus.
    for (QAction* action : {Add1, Edit8, Delete1}) {
        // WidgetShortcut makes the keys fire only while ListView2 itself has the focus, which is
        // why the actions are also added to the list.
        action->setShortcutContext(Qt::WidgetShortcut);
        ListView2->addAction(action);
    }
    ListView2->header()->setSectionsClickable(true);
    connect(ListView2->header(), &QHeaderView::sectionClicked, this, &TForm1::ListView2ColumnClick);
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { ListView2DblClick(); });
    // One filter serves both the list, for Enter, and its viewport, for mouse moves. Mouse
    // tracking makes moves arrive without a button held down.
    auto* filter = new RulesListFilter(this);
    ListView2->installEventFilter(filter);
    ListView2->viewport()->installEventFilter(filter);
    ListView2->viewport()->setMouseTracking(true);
}

// The default picture is made once and kept in Image2: the theme's executable icon at 48 by 48, or
// the style's file icon when the theme has none. Later calls return Image2's stored pixmap.
QIcon TForm1::DefaultProgramPicture() {
    if (Image2->pixmap().isNull()) {
        const QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                            style()->standardIcon(QStyle::SP_FileIcon));
        Image2->setPixmap(icon.pixmap(48, 48));
    }
    return QIcon(Image2->pixmap());
}

// Texts come from LangTexts by fixed index, 1 to 17. The third button's texts are set only when
// editing, and the multiprocessor tool tip is worded slightly differently for edit and add.
void TForm1::SetRuleDialogTexts(TForm2& dialog, bool edit) {
    // Language packs are outside text: their hints show as they are.
    dialog.Label4->setText(LangTexts[1]);
    dialog.GroupBox1->setTitle(LangTexts[2]);
    dialog.GroupBox2->setTitle(LangTexts[3]);
    dialog.LbSpeedButton2->setText(LangTexts[4]);
    dialog.LbSpeedButton2->setToolTip(plainToolTip(LangTexts[5].toStdString()));
    dialog.LbSpeedButton1->setText(LangTexts[6]);
    dialog.LbSpeedButton1->setToolTip(plainToolTip(LangTexts[7].toStdString()));
    if (edit) {
        dialog.LbSpeedButton3->setText(LangTexts[8]);
        dialog.LbSpeedButton3->setToolTip(plainToolTip(LangTexts[9].toStdString()));
    }
    dialog.RadioGroup1->setTitle(LangTexts[12]);
    dialog.RadioGroup1->setToolTip(plainToolTip(LangTexts[13].toStdString()));
    dialog.RadioGroup1->setItems({LangTexts[14], LangTexts[15], LangTexts[16], LangTexts[17]});
    dialog.LbSpeedButton5->setText(LangTexts[10]);
    dialog.LbSpeedButton5->setToolTip(plainToolTip(LangTexts[11].toStdString()));
    dialog.CheckBox2->setToolTip(
        edit ? QStringLiteral("Enable multiprocessor optimizations.\nDisable if this task "
                              "automatic use multiprocessor.")
             : QStringLiteral("Enable multiprocessor optimizations.\nDisable if this task "
                              "automatically use multiprocessor."));
}

void TForm1::SetRuleDialogIcon(TForm2& dialog, const std::string& file) {
    // IconExtractor may be unset. With no extractor, or with an empty icon from it, the default
    // picture is used, scaled to fit.
    const QIcon icon = IconExtractor ? IconExtractor(file) : QIcon();
    if (!icon.isNull()) {
        dialog.Image1->setPixmap(icon.pixmap(64, 64));
        return;
    }
    dialog.Image1->setScaledContents(true);
    dialog.Image1->setPixmap(DefaultProgramPicture().pixmap(48, 48));
}

int TForm1::AddRuleRow(uint32_t j) {
    const proc& rule = ProcsList[j];
    // The rule cell shows the plain level number here, not RuleText. The row's tag ties it to the
    // rule across sorts and removals.
    const int row = RuleRows->append(
        RuleRowTexts(rule, QString::number(rule.RuleValue), CpuRunAllIdle, CpuTotalAllIdle));
    RuleRows->setTag(row, RuleSerial(j));
    return row;
}

int TForm1::RuleRowOf(uint32_t j) {
    return RuleRowsIndex.rowOf(*RuleRows, j);
}

int TForm1::SelectedRuleRow() const {
    const QList<QTreeWidgetItem*> selected = ListView2->selectedItems();
    // Returns -1 when nothing is selected. Only the first selected item counts, and its top-level
    // row index is returned.
    return selected.isEmpty() ? -1 : ListView2->indexOfTopLevelItem(selected.first());
}

// Adds a rule for a chosen executable and then opens the edit dialog on it. Choosing this program
// itself, compared by upper-case name and folder, adds nothing.
void TForm1::LbSpeedButton1Click() {
    QFileDialog open(this, QString(), QString(), QStringLiteral("Executable (*)"));
    open.setObjectName(QStringLiteral("OpenDialog1"));
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setFileMode(QFileDialog::ExistingFile);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    if (modal::execModal(&open) != QDialog::Accepted || open.selectedFiles().isEmpty())
        return;
    const std::string file = open.selectedFiles().first().toStdString();
    const std::string name = ExtractFileName(file);
    const std::string path = ExtractFilePath(file);
    const std::string own = platform::programPath();
    if (UpperText(name) == UpperText(ExtractFileName(own)) &&
        UpperText(path) == UpperText(ExtractFilePath(own)))
        return;
    // A full table takes nothing: no row, no dialog.
    if (NumProcsList >= kMaxCountedRules) {
        ShowNotice(QString::fromLatin1(kRuleTableFullNotice));
        return;
    }
    // A new rule starts at level 30 with restore on and mode 0 (Name+Path); every other field is
    // cleared.
    proc rule;
    rule.Path = path;
    rule.Name = name;
    rule.RuleValue = 30;
    rule.Importance = 30;
    rule.Utilization = 30;
    rule.ReRun = true;
    // No notice is passed, because the full-table case has already been answered above.
    const auto j = AppendRule(rule);
    if (!j)
        return;
    const QString zero = DurationToStr(0);
    // The new row shows "1" in the rule cell and zero run times. Its tag ties it to the new rule.
    const int row = RuleRows->append(
        {qtext(name), QStringLiteral("1"), qtext(path), QStringLiteral("0"), zero, zero});
    RuleRows->setTag(row, RuleSerial(*j));
    // The check may ask, and ticks may sort the list meanwhile.
    QTreeWidgetItem* item = RuleRows->item(row);
    CheckRuleCRC(path + name);

    ListView2->clearSelection();
    ListView2->setCurrentItem(item);
    item->setSelected(true);
    ListView2->scrollToItem(item, QAbstractItemView::PositionAtTop);
    // The edit then acts on the selected row, which is the new rule's row.
    LbSpeedButton5Click();
}

void TForm1::Add1Click() {
    LbSpeedButton1Click();
}

void TForm1::LbSpeedButton5Click() {
    // Edits the rule of the selected row. A row that no rule claims opens no dialog.
    const int startRow = SelectedRuleRow();
    if (startRow < 0)
        return;
    const auto found = RuleRowsIndex.ruleOf(*RuleRows, startRow);
    if (!found)
        return;
    // Only the serial is kept across the modal wait. After it, the rule is found again by
    // RuleOfSerial; an index kept from here could name another rule if one was removed meanwhile.
    const uint64_t serial = RuleSerial(*found);
    const proc before = ProcsList[*found];
    // Rules whose folder or name contains ']' are not edited.
    if (before.Path.find(']') != std::string::npos || before.Name.find(']') != std::string::npos)
        return;

    auto dialog = std::make_unique<TForm2>(this);
    SetRuleDialogIcon(*dialog, before.Path + before.Name);
    dialog->CountdownSeconds = 0;
    dialog->TargetPid = 0;
    dialog->Label1->setText(qtext(before.Name));
    dialog->Label5->setText(qtext(before.Path));
    SetRuleDialogTexts(*dialog, true);
    dialog->LbSpeedButton5->setChecked(before.Game);
    dialog->LbSpeedButton1->setChecked(before.Unknown);
    dialog->TrackBar1->setValue(before.Importance);
    // TrackBar2 mirrors TrackBar1, and the rule's Utilization is not read into the dialog.
    dialog->TrackBar2->setValue(dialog->TrackBar1->value());
    dialog->CheckBox1->setChecked(before.ReRun);
    // A mode the group does not offer (our own rule's mark) stays unless chosen.
    dialog->RadioGroup1->setItemIndex(
        before.Spreading < dialog->RadioGroup1->count() ? before.Spreading : -1);
    dialog->CheckBox2->setChecked(before.MultiProc);
    dialog->CheckBox3->setChecked(before.Zapstart);
    dialog->CheckBox4->setChecked(before.MemOpt);

    int result = modal::mrCancel;
    {
        // The block ends the stacking before the dialog is hidden, so Form12 and the splash go
        // back as soon as the modal loop returns.
        DialogStacking stacking(*this);
        stacking.lowerSplash();
        result = modal::execModal(dialog.get());
    }
    dialog->hide();

    // The tick may have appended rules meanwhile; the rule keeps its serial.
    const auto j = RuleOfSerial(serial);
    if (!j)
        return;
    proc& rule = ProcsList[*j];
    // Utilization is set to the chosen importance, and the level comes from the dialog's result
    // together with that importance.
    const proc chosen = ReadRuleDialog(*dialog);
    rule.Importance = chosen.Importance;
    rule.Utilization = chosen.Importance;
    rule.RuleValue = RuleValueForResult(result, chosen.Importance);
    // An index of -1, meaning no mode was chosen, keeps the stored Spreading, such as the own-rule
    // mark.
    if (dialog->RadioGroup1->itemIndex() >= 0)
        rule.Spreading = chosen.Spreading;
    rule.MemOptCountdown = 1;
    rule.ReRun = chosen.ReRun;
    rule.MultiProc = chosen.MultiProc;
    rule.Zapstart = chosen.Zapstart;
    rule.MemOpt = chosen.MemOpt;
    rule.Game = chosen.Game;
    rule.Unknown = chosen.Unknown;
    // Spreading may have changed in place, so the index is told before any lookup runs.
    RulesChanged();
    const std::string name = UpperText(rule.Name);
    const std::string path = UpperText(rule.Path);
    // Only the first running process of the same program, matched by upper-case name and folder,
    // gets the game flag and a zeroed Zapstart counter; the loop stops there.
    for (uint32_t i = 0; i < ProcCount; ++i) {
        if (UpperText(ProcessTable.Name[i]) == name && UpperText(ProcessTable.Path[i]) == path) {
            ProcessTable.GameFlag[i] = rule.Game ? 1 : 0;
            ProcessTable.ZapstartCounter[i] = 0;
            break;
        }
    }
    // The row the edit started from, wherever it stands now.
    const int row = RuleRowOf(*j);
    // The result is -1 when no row holds the rule any more; the rule still keeps the edit.
    if (row >= 0) {
        RuleRows->setTextIfChanged(row, rcName, qtext(rule.Name));
        RuleRows->setTextIfChanged(row, rcRule, RuleText(rule));
    }
    // The dialog is destroyed only after its values have been read.
    dialog.reset();
    ListView2->viewport()->update();
}

void TForm1::Edit8Click() {
    LbSpeedButton5Click();
}

// Deletes the selected row together with its rule.
void TForm1::LbSpeedButton2Click() {
    const int row = SelectedRuleRow();
    if (row < 0)
        return;
    std::optional<uint32_t> j = RuleRowsIndex.ruleOf(*RuleRows, row);
    if (!j) {
        // A row no rule claims: the first rule of its texts, as they stand.
        const std::string name = RuleRows->text(row, rcName).toStdString();
        const std::string path = RuleRows->text(row, rcPath).toStdString();
        // Names and folders are compared exactly here, letter case included, and the first
        // matching rule is taken.
        for (uint32_t k = 0; k < NumProcsList && !j; ++k)
            if (ProcsList[k].Name == name && ProcsList[k].Path == path)
                j = k;
    }
    // The row is removed even when no rule is found for it.
    RuleRows->remove(row);
    if (j)
        RemoveRuleWithSerial(*j);
}

void TForm1::Delete1Click() {
    LbSpeedButton2Click();
}

void TForm1::ListView2ColumnClick(int column) {
    // Every header icon is cleared first, so only the sorted column shows a mark: image 3 for
    // direction 1, image 4 for direction 2, and none for direction 0.
    for (int c = 0; c < ListView2->columnCount(); ++c)
        ListView2->headerItem()->setIcon(c, QIcon());
    SortDirection2 = NextSortDirection(column, SortColumn2, SortDirection2);
    SortColumn2 = column;
    if (SortDirection2 != 0)
        ListView2->headerItem()->setIcon(column, ImageList2[SortDirection2 == 1 ? 3 : 4]);
    SortRules();
}

int TForm1::ListView2Compare(int row1, int row2) const {
    return CompareRuleRows(*RuleRows, row1, row2, SortColumn2, SortDirection2);
}

void TForm1::SortRules() {
    // Keys are built per row by RuleSortKey, following the same rules that CompareRuleRows uses.
    SortRowsByKeys(
        *RuleRows, [this](int row) { return RuleSortKey(*RuleRows, row, SortColumn2); },
        SortColumn2, SortDirection2, &RuleRowsSorted);
}

// Goes from a rule row to its running process. The first process row whose columns 1 and 5 equal
// the rule's name and folder, ignoring case, is selected. The process page (index 0) is then shown
// and the process list takes the focus. Nothing happens when no process row matches.
void TForm1::ListView2DblClick() {
    const int row = SelectedRuleRow();
    if (row < 0)
        return;
    const QString name = RuleRows->text(row, rcName).toUpper();
    const QString path = RuleRows->text(row, rcPath).toUpper();
    for (int p = 0; p < ProcessRows->count(); ++p) {
        if (ProcessRows->text(p, 1).toUpper() != name || ProcessRows->text(p, 5).toUpper() != path)
            continue;
        QTreeWidgetItem* item = ProcessRows->item(p);
        ListView1->clearSelection();
        ListView1->setCurrentItem(item);
        item->setSelected(true);
        PageControl1->setCurrentIndex(0);
        ListView1->setFocus();
        ListView1->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return;
    }
}

void TForm1::ListView2MouseMove(const QPoint& position) {
    // Stores the last mouse position over the list's viewport.
    ListView2MousePos = position;
}
