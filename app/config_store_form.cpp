// The configuration store of the main window: every control and member of the
// stored record, read for a save and set by a load. A load sets nothing until
// the whole record has been read.
#include "app/config_store.h"
#include "app/form1.h"
#include "app/hot_key_editor.h"
#include "community/member.h"
#include "monitor/rule_table.h"
#include "stats/float_info.h"

#include <QSignalBlocker>
#include <stdexcept>

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The memo holds its line breaks as LF; the record keeps them as CR LF.
std::string memoText(const QPlainTextEdit* memo) {
    // Every LF becomes CR LF for the record. On load, the stored text is handed to setPlainText
    // unchanged.
    return memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

// Item indices and speed-button states set by code run no handler.
void setIndexQuietly(QComboBox* box, int index) {
    // The blocker holds back the box's signals for this scope only, so no currentIndexChanged is
    // emitted for an index set by code.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}
// With signals blocked, setChecked emits no toggled signal, so a speed button's handlers stay
// silent during a load.
void setDownQuietly(QAbstractButton* button, bool down) {
    const QSignalBlocker blocker(button);
    button->setChecked(down);
}

// The option boxes and speed buttons of the record, in record order. A check
// box is restored as a click would set it, so its handler runs on a change.
struct StoredButton {
    // A pointer to a ConfigRecord member. The one table drives both the save (isChecked into the
    // field) and the load (field into the button), so both use the same pairing.
    bool ConfigRecord::*field;
    QAbstractButton* button;
    // True only for SpeedButton1 and sb6, which are restored with their signals blocked.
    bool speedButton;
};
// Built anew on each call from the form's current widget pointers, in the order of the record's
// fields.
std::vector<StoredButton> storedButtons(TForm1& f) {
    return {
        {&ConfigRecord::Topmost, f.SpeedButton1, true},
        {&ConfigRecord::Aggressive, f.CheckBox1, false},
        {&ConfigRecord::OptimizeMemory, f.CheckBox2, false},
        {&ConfigRecord::DisableShutdown, f.CheckBox3, false},
        {&ConfigRecord::ZapStart, f.CheckBox4, false},
        {&ConfigRecord::CleanScreensaver, f.CheckBox5, false},
        {&ConfigRecord::AutorunVelmaris, f.CheckBox6, false},
        {&ConfigRecord::HeapOptimization, f.CheckBox7, false},
        {&ConfigRecord::EnableLog, f.CheckBox8, false},
        {&ConfigRecord::ShowProcessIcon, f.CheckBox9, false},
        {&ConfigRecord::AutoKillNotResponding, f.CheckBox10, false},
        {&ConfigRecord::DetailedLog, f.CheckBox11, false},
        {&ConfigRecord::FloatInfo, f.CheckBox12, false},
        {&ConfigRecord::AutoCloseSettings, f.dxfCheckBox1, false},
        {&ConfigRecord::AutoUseDefaults, f.dxfCheckBox38, false},
        {&ConfigRecord::QuietConfirm, f.CheckBox18, false},
        {&ConfigRecord::AlikeTiming, f.dxfCheckBox39, false},
        {&ConfigRecord::PauseNew, f.dxfCheckBox40, false},
        {&ConfigRecord::HumaneKiller, f.CheckBox15, false},
        {&ConfigRecord::DisableSound, f.CheckBox14, false},
        {&ConfigRecord::FastLogOff, f.sb6, true},
        {&ConfigRecord::ExactRespond, f.CheckBox16, false},
        {&ConfigRecord::AutoSaveDefaults, f.CheckBox17, false},
    };
}

// The controls of one hot-key editor row. text points at the editor's string member, so a load
// writes the text back through the pointer.
struct HotKeyControls {
    QCheckBox* ctrl;
    QCheckBox* alt;
    QCheckBox* shift;
    QComboBox* key;
    QString* text;
};
// Row i of the editor pairs with HotKeys[i] of the record.
std::array<HotKeyControls, 3> hotKeyControls(TForm17& e) {
    return {{{e.Ctrl1, e.Alt1, e.Sh1, e.vk1, &e.HotKeyText1},
             {e.Ctrl2, e.Alt2, e.Sh2, e.vk2, &e.HotKeyText2},
             {e.Ctrl3, e.Alt3, e.Sh3, e.vk3, &e.HotKeyText3}}};
}

// N comes from the record's array, so exactly 7, 6 or 3 column widths are read for the three
// lists.
template <size_t N> void readWidths(const QTreeWidget* list, std::array<int32_t, N>& widths) {
    for (size_t i = 0; i < N; ++i)
        widths[i] = list->columnWidth(static_cast<int>(i));
}
template <size_t N> void setWidths(QTreeWidget* list, const std::array<int32_t, N>& widths) {
    for (size_t i = 0; i < N; ++i)
        list->setColumnWidth(static_cast<int>(i), widths[i]);
}

ConfigRecord recordFromForm(TForm1& f) {
    ConfigRecord r;
    // The record takes copies of the global rule and member tables as they stand at this moment.
    r.Rules.assign(ProcsList, ProcsList + NumProcsList);
    for (int i = 0; i < 5; ++i)
        r.WelcomeShown[i] = WelcomeShown[i];
    r.AdaptiveTiming = f.CSpinEdit2->value();
    // The stored log limit is the LogMaxLines member, not CSpinEdit3's value. A load sets both
    // from it.
    r.LogMaxLines = f.LogMaxLines;
    r.FirstName = f.Edit1->text().toStdString();
    r.LastName = f.Edit2->text().toStdString();
    r.Email = f.Edit3->text().toStdString();
    r.Gender = f.ComboBox4->currentIndex();
    r.Country = f.ComboBox5->currentIndex();
    r.CommunityCode = f.Edit4->text().toStdString();
    r.AllowAllMessages = f.dxfCheckBox2->isChecked();
    r.ReceiveNews = f.dxfCheckBox3->isChecked();
    r.Members.assign(MemList, MemList + NumMemList);
    r.UseProxy = f.CheckBox13->isChecked();
    r.ProxyHost = f.Edit5->text().toStdString();
    r.ProxyUser = f.Edit6->text().toStdString();
    r.ProxyPassword = f.Edit7->text().toStdString();
    r.ProxyPort = f.CSpinEdit1->value();
    r.MessageText = memoText(f.Memo2);
    r.LastCrash = f.LastCrash;
    r.LastTickTime = f.LastTickTime;
    for (const StoredButton& b : storedButtons(f))
        r.*b.field = b.button->isChecked();
    // Without a hot-key editor, the three rows keep their defaults (unchecked, index 0, empty
    // text), and those defaults are what gets saved.
    if (f.HotKeysForm) {
        const auto rows = hotKeyControls(*f.HotKeysForm);
        for (size_t i = 0; i < rows.size(); ++i)
            r.HotKeys[i] = {rows[i].ctrl->isChecked(), rows[i].alt->isChecked(),
                            rows[i].shift->isChecked(), rows[i].key->currentIndex(),
                            rows[i].text->toStdString()};
    }
    r.FloatInfoLeft = f.FloatInfoLeft;
    r.FloatInfoTop = f.FloatInfoTop;
    r.SavedMemTotal = f.SavedMemTotal;
    r.PriorityChangesTotal = f.PriorityChangesTotal;
    // The count is cast to the record's unsigned type here and cast back to signed on load.
    r.CrashCount = static_cast<uint32_t>(f.CrashCount);
    r.CpuTotalAll = f.CpuTotalAll;
    r.CpuTotalAllIdle = f.CpuTotalAllIdle;
    r.CpuTotalKernel = f.CpuTotalKernel;
    r.CpuTotalUser = f.CpuTotalUser;
    r.TotalRunSpan = f.TotalRunSpan;
    const int language = f.ComboBox1->currentIndex();
    // With no selection (index -1), an empty language name is stored.
    r.LangName = language >= 0 ? f.ComboBox1->itemText(language).toStdString() : std::string();
    r.TrayIconMode = f.ComboBox2->currentIndex();
    for (int row = 0; row < 8; ++row)
        for (int slot = 0; slot < 320; ++slot)
            r.UsageMap[row][slot] = static_cast<int32_t>(f.UsageMap[row][slot]);
    readWidths(f.ListView1, r.ProcessListWidths);
    readWidths(f.ListView2, r.RulesListWidths);
    readWidths(f.ListView3, r.MembersListWidths);
    // Rows are scanned from the top, so the indices come out ascending, as the record requires.
    for (int i = 0; i < f.ListView3->topLevelItemCount(); ++i)
        if (f.ListView3->topLevelItem(i)->isSelected())
            r.SelectedMemberRows.push_back(i);
    return r;
}

} // namespace

void TForm1::SaveLocalConfig() {
    platform::Registry registry;
    std::string error;
    // A failed write throws with the store's error text, and the stored value stays as it was.
    if (!storeConfigBlob(registry, recordFromForm(*this), &error))
        throw std::runtime_error(error);
}

void TForm1::LoadLocalConfig() {
    platform::Registry registry;
    ConfigRecord r;
    LoadOutcome outcome;
    // loadConfigBlob fills r only on success, so on any failure nothing on the form changes.
    if (!loadConfigBlob(registry, r, &outcome)) {
        // Nothing was applied: the defaults stay, and the user hears of it once.
        if (!outcome.notice.empty())
            ShowNotice(qtext(outcome.notice));
        return;
    }

    // Loaded rules are appended after any already in the table. firstLoaded marks where they
    // start, for the file checks at the end.
    const uint32_t firstLoaded = NumProcsList;
    QList<QTreeWidgetItem*> ruleRows;
    for (const proc& rule : r.Rules) {
        // A full table refuses the rest with one notice.
        if (!AppendRule(rule))
            break;
        // A rule with an empty name still enters the table but gets no row in the rules list.
        if (!rule.Name.empty()) {
            QStringList texts;
            for (const std::string& text : restoredRuleRow(rule))
                texts << qtext(text);
            ruleRows << new QTreeWidgetItem(texts);
        }
    }
    ListView2->addTopLevelItems(ruleRows);

    for (int i = 0; i < 5; ++i)
        WelcomeShown[i] = r.WelcomeShown[i];
    CSpinEdit2->setValue(r.AdaptiveTiming);
    LogMaxLines = r.LogMaxLines;
    CSpinEdit3->setValue(LogMaxLines);
    Edit1->setText(qtext(r.FirstName));
    Edit2->setText(qtext(r.LastName));
    Edit3->setText(qtext(r.Email));
    setIndexQuietly(ComboBox4, r.Gender);
    setIndexQuietly(ComboBox5, r.Country);
    Edit4->setText(qtext(r.CommunityCode));
    dxfCheckBox2->setChecked(r.AllowAllMessages);
    dxfCheckBox3->setChecked(r.ReceiveNews);

    // The member list is replaced, not extended: the view is cleared and NumMemList is set to the
    // loaded count before the entries are copied.
    ListView3->clear();
    NumMemList = static_cast<uint32_t>(r.Members.size());
    QList<QTreeWidgetItem*> memberRows;
    for (size_t k = 0; k < r.Members.size(); ++k) {
        MemList[k] = r.Members[k];
        // Each member row shows first name, last name and rating.
        memberRows << new QTreeWidgetItem(QStringList{qtext(r.Members[k].FirstName),
                                                      qtext(r.Members[k].LastName),
                                                      QString::number(r.Members[k].Rating)});
    }
    ListView3->addTopLevelItems(memberRows);

    CheckBox13->setChecked(r.UseProxy);
    Edit5->setText(qtext(r.ProxyHost));
    Edit6->setText(qtext(r.ProxyUser));
    Edit7->setText(qtext(r.ProxyPassword));
    CSpinEdit1->setValue(r.ProxyPort);
    Memo2->setPlainText(qtext(r.MessageText));
    LastCrash = r.LastCrash;
    LastTickTime = r.LastTickTime;

    // Check boxes are set with their signals on, so their handlers react to a change. Only the two
    // speed buttons are set quietly.
    for (const StoredButton& b : storedButtons(*this)) {
        if (b.speedButton)
            setDownQuietly(b.button, r.*b.field);
        else
            b.button->setChecked(r.*b.field);
    }

    // Without a hot-key editor, the loaded hot-key rows are not applied anywhere.
    if (HotKeysForm) {
        const auto rows = hotKeyControls(*HotKeysForm);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].ctrl->setChecked(r.HotKeys[i].Ctrl);
            rows[i].alt->setChecked(r.HotKeys[i].Alt);
            rows[i].shift->setChecked(r.HotKeys[i].Shift);
            setIndexQuietly(rows[i].key, r.HotKeys[i].KeyIndex);
            *rows[i].text = qtext(r.HotKeys[i].Text);
        }
    }

    FloatInfoLeft = r.FloatInfoLeft;
    FloatInfoTop = r.FloatInfoTop;
    // The floating info window is moved only if it exists; otherwise the position simply stays in
    // FloatInfoLeft and FloatInfoTop.
    if (Form12)
        Form12->move(FloatInfoLeft, FloatInfoTop);

    SavedMemTotal = r.SavedMemTotal;
    PriorityChangesTotal = r.PriorityChangesTotal;
    CrashCount = static_cast<int32_t>(r.CrashCount);
    CpuTotalAll = r.CpuTotalAll;
    CpuTotalAllIdle = r.CpuTotalAllIdle;
    CpuTotalKernel = r.CpuTotalKernel;
    CpuTotalUser = r.CpuTotalUser;
    TotalRunSpan = r.TotalRunSpan;
    // Only the name is kept; ComboBox1's selection is not changed here.
    LangName = qtext(r.LangName);
    setIndexQuietly(ComboBox2, r.TrayIconMode);
    for (int row = 0; row < 8; ++row)
        for (int slot = 0; slot < 320; ++slot)
            UsageMap[row][slot] = static_cast<uint32_t>(r.UsageMap[row][slot]);
    setWidths(ListView1, r.ProcessListWidths);
    setWidths(ListView2, r.RulesListWidths);
    setWidths(ListView3, r.MembersListWidths);
    // Selection is restored after ListView3 has been refilled, and a row index with no item is
    // skipped.
    for (const int32_t row : r.SelectedMemberRows)
        if (QTreeWidgetItem* item = ListView3->topLevelItem(row))
            item->setSelected(true);

    // The file checks come last: their question lets events run, and whatever
    // runs meanwhile (a save at the end of the session) finds the whole
    // record applied.
    for (uint32_t j = firstLoaded; j < NumProcsList; ++j)
        CheckRuleCRC(ProcsList[j].Path + ProcsList[j].Name);
}

void TForm1::Timer3Timer() {
    // Nothing before the load has finished; the busy flag is given back also
    // when the save fails.
    runAutosave(AutosaveBusy, ConfigLoaded, [this] {
        // A failed save throws instead of returning false, so the true below is reached only after
        // a successful save.
        SaveLocalConfig();
        return true;
    });
}
