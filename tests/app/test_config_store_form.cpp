// The stored configuration through the main window's own controls.
#include "app/config_key.h"
#include "app/config_store.h"
#include "app/file_check.h"
#include "app/file_check_dialog.h"
#include "app/hot_key_editor.h"
#include "community/member.h"
#include "form_fixture.h"
#include "monitor/rule_table.h"
#include "stats/float_info.h"
#include "support/test_env.h"

#include <QLabel>
#include <filesystem>

using platform::RegRoot;

namespace {

// Reads from a Registry at its default location, which the form's own save and load also use.
std::optional<std::string> storedValue(const char* name) {
    platform::Registry registry;
    const auto value = registry.readValue(RegRoot::CurrentUser, kConfigKeyPath, name);
    return value ? std::optional(value->data) : std::nullopt;
}

// The rule table, member count and welcome flags are globals that outlive a form, so each phase of
// a test starts by clearing them.
void resetTables() {
    ClearRules();
    NumMemList = 0;
    for (bool& shown : WelcomeShown)
        shown = false;
}

// What the start-up has made when the load runs: the float window and the
// hot-key editor with keys in its lists.
void prepareForLoad(TForm1& form) {
    // Form12 is a global made once and reused by later forms.
    if (!Form12)
        Form12 = new TForm12();
    // Parented to the form, so Qt deletes it with the form.
    form.HotKeysForm = new TForm17(&form);
    // The same three keys in every list: index 0 is Space, 1 is F5 and 2 is F6.
    for (QComboBox* keys : {form.HotKeysForm->vk1, form.HotKeysForm->vk2, form.HotKeysForm->vk3})
        for (const auto& [text, code] : {std::pair{"Space", 0x20}, {"F5", 0x74}, {"F6", 0x75}})
            keys->addItem(QString::fromLatin1(text), code);
}

// The folder comes first, then the name, unlike makeRule in the record tests.
proc rule(std::string path, std::string name) {
    proc r;
    r.Path = std::move(path);
    r.Name = std::move(name);
    return r;
}

// The program's own file name and folder, as a rule names them.
std::pair<std::string, std::string> ownProgram() {
    // Split at the last '/', so the folder keeps its slash, as rule paths do.
    const std::string path = platform::programPath();
    const size_t cut = path.rfind('/') + 1;
    return {path.substr(0, cut), path.substr(cut)};
}

} // namespace

using ConfigForm = FormTest;

// Saves from one form's controls and globals, checks the stored record directly, then loads into a
// fresh form. Every control and global must come back, and saving the loaded state must give the
// original bytes again.
TEST_F(ConfigForm, SaveAndLoadRoundTripThroughTheControls) {
    resetTables();
    std::string saved;
    {
        auto form = makeForm();
        prepareForLoad(*form);
        TForm1& f = *form;

        proc game = rule("/usr/bin/", "editor");
        game.RuleValue = 30;
        game.Game = true;
        game.Unknown = true;
        // -1 shows as 4294967295 in the restored row.
        game.RunCount = -1;
        // 3725 seconds appears as "01:02:05" in the last column.
        game.TotalRunTime = 3725;
        game.CRC = 0x80000001u;
        game.ReRun = true;
        AppendRule(game);
        AppendRule(rule("/opt/", "")); // counted, but no row
        const auto [ownFolder, ownName] = ownProgram();
        proc own = rule(ownFolder, ownName);
        own.Spreading = kMatchNameOnly; // the load marks it as ours
        AppendRule(own);
        proc other = rule("/usr/bin/", "other");
        // A stored mark on a rule that is not the program's own must survive the load.
        other.Spreading = kOwnRuleMark;
        AppendRule(other);
        // Only the third welcome flag is set, so a shifted flag would show.
        WelcomeShown[2] = true;

        MemList[0] = {"Ann", "Lee", 4};
        MemList[1] = {"Bo", "Ek", 2};
        MemList[2] = {"Cy", "Ox", -1};
        NumMemList = 3;
        for (uint32_t k = 0; k < NumMemList; ++k)
            new QTreeWidgetItem(f.ListView3, {QString::fromStdString(MemList[k].FirstName),
                                              QString::fromStdString(MemList[k].LastName),
                                              QString::number(MemList[k].Rating)});
        // Rows 0 and 2 are saved as the selected member rows and must be selected again after the
        // load.
        f.ListView3->topLevelItem(0)->setSelected(true);
        f.ListView3->topLevelItem(2)->setSelected(true);

        f.CSpinEdit2->setValue(33);
        f.LogMaxLines = 1000;
        f.Edit1->setText("Ann");
        f.Edit2->setText("Lee");
        f.Edit3->setText("ann@example.org");
        f.ComboBox4->setCurrentIndex(1);
        f.ComboBox5->setCurrentIndex(17);
        f.Edit4->setText("CODE-1");
        f.dxfCheckBox2->setChecked(false);
        f.dxfCheckBox3->setChecked(true);
        f.CheckBox13->setChecked(true);
        f.Edit5->setText("proxy.example");
        f.Edit6->setText("user");
        f.Edit7->setText("secret");
        f.CSpinEdit1->setValue(3128);
        // The memo's line break is stored as CRLF.
        f.Memo2->setPlainText("line 1\nline 2");
        f.LastCrash = 45000.5;
        f.LastTickTime = 45001.25;
        f.SpeedButton1->setChecked(true);
        for (QCheckBox* box :
             {f.CheckBox1, f.CheckBox8, f.CheckBox11, f.CheckBox12, f.dxfCheckBox40, f.CheckBox17})
            box->setChecked(true);
        f.CheckBox2->setChecked(false);
        f.sb6->setChecked(true);
        f.HotKeysForm->Sh1->setChecked(true);
        f.HotKeysForm->Alt2->setChecked(false);
        f.HotKeysForm->vk1->setCurrentIndex(1);
        f.HotKeysForm->vk3->setCurrentIndex(2);
        f.HotKeysForm->FormShow();
        f.FloatInfoLeft = 120;
        f.FloatInfoTop = 80;
        f.SavedMemTotal = 123456789012.0L;
        f.PriorityChangesTotal = 77;
        f.CrashCount = 3;
        f.CpuTotalAll = 1.5L;
        f.CpuTotalAllIdle = 2.5L;
        f.CpuTotalKernel = 0.25L;
        f.CpuTotalUser = 1.25L;
        f.TotalRunSpan = 2.75;
        f.ComboBox2->setCurrentIndex(3);
        f.UsageMap[0][0] = 1;
        // The top bit set: the record stores the cell as a signed word and the form holds it
        // unsigned, so the bit pattern must pass both ways.
        f.UsageMap[3][100] = 0x80000000u;
        f.UsageMap[7][319] = 99;
        f.ListView1->setColumnWidth(2, 77);
        f.ListView2->setColumnWidth(5, 150);
        f.ListView3->setColumnWidth(1, 60);

        // Saves twice with nothing changed in between; the stored bytes must match.
        f.SaveLocalConfig();
        saved = storedValue(kConfigValueName).value_or("");
        ASSERT_FALSE(saved.empty());
        f.SaveLocalConfig();
        EXPECT_TRUE(storedValue(kConfigValueName) == saved); // no change, same bytes
    }

    // The first form is gone, so this reads only what was stored.
    platform::Registry registry;
    ConfigRecord record;
    ASSERT_TRUE(loadConfigBlob(registry, record));
    EXPECT_EQ(record.MessageText, "line 1\r\nline 2");
    // Never set by the test: this is the form's default language.
    EXPECT_EQ(record.LangName, "English (Default)");
    EXPECT_EQ(record.HotKeys[0].Text, "Ctrl Alt Shift F5");

    resetTables();
    // A fresh form over cleared tables, so everything checked below comes from the load.
    auto form = makeForm();
    prepareForLoad(*form);
    TForm1& f = *form;
    f.dxfCheckBox4->setChecked(false); // the file checks have a test of their own
    f.LoadLocalConfig();
    // No dialog was raised during the load.
    EXPECT_TRUE(calls.empty());

    // Rules: the table and the rows of the ones with a name.
    ASSERT_EQ(NumProcsList, 4u);
    EXPECT_EQ(ProcsList[0].Name, "editor");
    EXPECT_EQ(ProcsList[0].CRC, 0x80000001u);
    EXPECT_TRUE(ProcsList[0].ReRun);
    EXPECT_EQ(ProcsList[0].MemOptCountdown, 10u);
    EXPECT_EQ(ProcsList[1].Path, "/opt/");
    EXPECT_EQ(ProcsList[2].Spreading, kOwnRuleMark);
    EXPECT_EQ(ProcsList[3].Spreading, kOwnRuleMark);
    // Four rules but three rows: the rule with no name gets no row.
    ASSERT_EQ(f.ListView2->topLevelItemCount(), 3);
    const QTreeWidgetItem* row = f.ListView2->topLevelItem(0);
    const QStringList want{"editor", "GU30", "/usr/bin/", "4294967295", "00:00:00", "01:02:05"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row->text(c), want[c]) << c;
    // With the unnamed rule skipped, row 1 belongs to the program's own rule.
    EXPECT_EQ(f.ListView2->topLevelItem(1)->text(0).toStdString(), ownProgram().second);

    // Members, with the rows selected as they were.
    ASSERT_EQ(NumMemList, 3u);
    EXPECT_EQ(MemList[2].Rating, -1);
    ASSERT_EQ(f.ListView3->topLevelItemCount(), 3);
    EXPECT_EQ(f.ListView3->topLevelItem(2)->text(2), "-1");
    EXPECT_TRUE(f.ListView3->topLevelItem(0)->isSelected());
    EXPECT_FALSE(f.ListView3->topLevelItem(1)->isSelected());
    EXPECT_TRUE(f.ListView3->topLevelItem(2)->isSelected());

    // Settings, with the handlers of the check boxes run.
    EXPECT_TRUE(WelcomeShown[2]);
    EXPECT_EQ(f.CSpinEdit2->value(), 33);
    EXPECT_EQ(f.LogMaxLines, 1000);
    // The log line limit also appears in its spin box after the load.
    EXPECT_EQ(f.CSpinEdit3->value(), 1000);
    EXPECT_EQ(f.Edit3->text(), "ann@example.org");
    EXPECT_EQ(f.ComboBox4->currentIndex(), 1);
    EXPECT_EQ(f.ComboBox5->currentIndex(), 17);
    EXPECT_EQ(f.Edit4->text(), "CODE-1");
    EXPECT_FALSE(f.dxfCheckBox2->isChecked());
    EXPECT_TRUE(f.dxfCheckBox3->isChecked());
    EXPECT_TRUE(f.CheckBox13->isChecked());
    EXPECT_EQ(f.Edit7->text(), "secret");
    EXPECT_EQ(f.CSpinEdit1->value(), 3128);
    EXPECT_EQ(f.Memo2->toPlainText(), "line 1\nline 2");
    EXPECT_DOUBLE_EQ(f.LastCrash, 45000.5);
    EXPECT_DOUBLE_EQ(f.LastTickTime, 45001.25);
    EXPECT_TRUE(f.SpeedButton1->isChecked());
    EXPECT_TRUE(f.sb6->isChecked());
    EXPECT_FALSE(f.CheckBox2->isChecked());
    EXPECT_TRUE(f.CheckBox11->isEnabled()); // "Enable log" ran its handler
    EXPECT_TRUE(Form12->isVisible());       // and so did "Float Info"
    EXPECT_EQ(Form12->pos(), QPoint(120, 80));
    EXPECT_EQ(f.ComboBox2->currentIndex(), 3);
    EXPECT_EQ(f.LangName, "English (Default)");

    EXPECT_TRUE(f.HotKeysForm->Sh1->isChecked());
    EXPECT_FALSE(f.HotKeysForm->Alt2->isChecked());
    EXPECT_EQ(f.HotKeysForm->vk1->currentIndex(), 1);
    EXPECT_EQ(f.HotKeysForm->vk3->currentIndex(), 2);
    EXPECT_EQ(f.HotKeysForm->HotKeyText1, "Ctrl Alt Shift F5");

    // The extended totals come back exactly, so EXPECT_EQ is used rather than a near comparison.
    EXPECT_EQ(f.SavedMemTotal, 123456789012.0L);
    EXPECT_EQ(f.CrashCount, 3);
    EXPECT_EQ(f.CpuTotalUser, 1.25L);
    EXPECT_DOUBLE_EQ(f.TotalRunSpan, 2.75);
    // The top-bit cell comes back unsigned, as it was set.
    EXPECT_EQ(f.UsageMap[3][100], 0x80000000u);
    EXPECT_EQ(f.UsageMap[7][319], 99u);
    EXPECT_EQ(f.ListView1->columnWidth(2), 77);
    EXPECT_EQ(f.ListView2->columnWidth(5), 150);
    EXPECT_EQ(f.ListView3->columnWidth(1), 60);

    // Nothing was lost on the way: the loaded state stores the same bytes,
    // once our own rule's mark is taken back.
    ProcsList[2].Spreading = kMatchNameOnly;
    RulesChanged();
    f.SaveLocalConfig();
    // The same bytes as the first save, so the load lost nothing that the save had written.
    EXPECT_TRUE(storedValue(kConfigValueName) == saved);
}

// Each damaged value goes through a full start-up. There must be exactly one notice, no first-run
// handling, the defaults in every control, the bad value kept aside, and an exit save that writes
// readable defaults.
TEST_F(ConfigForm, ADamagedRecordLeavesTheDefaultsKeepsACopyAndSaysSoOnce) {
    const struct {
        const char* what;
        platform::RegValue value;
        const char* notice;
    } cases[] = {
        {"too short",
         {platform::RegType::Binary, std::string("\x03\x02\x00", 3)},
         "Damaged configuration!"},
        {"not binary", {platform::RegType::String, "Velmaris"}, "Damaged configuration!"},
        {"other version",
         {platform::RegType::Binary,
          encryptConfig(std::string("\x04\x02\x00\x00", 4) + std::string(64, '\0'),
                        configKeyText())},
         "Different version of configuration!"},
    };
    // SCOPED_TRACE names the case on every failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetTables();
        calls.clear();
        delete PreviousInstance; // each start here is a first instance
        PreviousInstance = nullptr;
        std::error_code ec;
        // Removes the whole configuration folder, so only the value written below is present at
        // start-up.
        std::filesystem::remove_all(platform::configHome() + "/velmaris", ec);
        platform::Registry registry;
        ASSERT_TRUE(
            registry.writeValue(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName, c.value));
        {
            auto form = makeForm();
            // Runs the whole start-up, including the load, instead of calling LoadLocalConfig
            // alone.
            form->FormCreate();
            ASSERT_TRUE(form->StartupComplete);

            // One notice and no first-run dialog: a value was stored.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].kind, modal::Kind::Message);
            EXPECT_TRUE(calls[0].text.startsWith(c.notice)) << calls[0].text.toStdString();
            // A value was stored, even if a bad one, so the form does not treat this as a first
            // run.
            EXPECT_FALSE(form->FirstRun);
            EXPECT_EQ(NumProcsList, 0u);
            EXPECT_EQ(form->CSpinEdit2->value(), 7);
            EXPECT_TRUE(form->CheckBox2->isChecked());
            EXPECT_TRUE(form->CheckBox6->isChecked());
            EXPECT_EQ(form->ComboBox2->currentIndex(), 1);
            // The form's default log line limit, 500.
            EXPECT_EQ(form->LogMaxLines, 500);
            EXPECT_EQ(storedValue(kConfigBadValueName), c.value.data);

            // The exit saves the defaults over the damaged value.
            form->FormDestroy();
        }
        // The exit stored the defaults; the damaged value is still kept aside.
        ConfigRecord record;
        // The exit save is a readable record at the current version.
        EXPECT_TRUE(loadConfigBlob(registry, record));
        EXPECT_EQ(record.AdaptiveTiming, 7);
        EXPECT_EQ(storedValue(kConfigBadValueName), c.value.data);
    }
}

// After the settings are applied, each rule's file is checked. A rule saved with the default sum
// gets 297 without a question. A rule whose stored sum differs raises one question, and answering
// yes stores the new sum and writes both lines to the log.
TEST_F(ConfigForm, TheLoadChecksEachRuleFileOnceEverythingIsApplied) {
    const std::string dir = vtest::makeTempDir("programs") + "/";
    ASSERT_TRUE(vtest::writeFile(dir + "new", "abc"));     // sum 297
    ASSERT_TRUE(vtest::writeFile(dir + "changed", "abc")); // stored with another sum
    const std::string logPath = vtest::makeTempDir("log") + "/Velmaris.LOG";
    resetTables();
    {
        auto form = makeForm();
        prepareForLoad(*form);
        AppendRule(rule(dir, "new"));
        proc changed = rule(dir, "changed");
        // A stored sum that differs from the file's 297.
        changed.CRC = 1234;
        AppendRule(changed);
        // Logging is saved as on; the load must turn it on before the question is asked.
        form->CheckBox8->setChecked(true);
        form->SaveLocalConfig();
    }

    resetTables();
    auto form = makeForm();
    prepareForLoad(*form);
    form->LogPath = QString::fromStdString(logPath);
    // Set inside the dialog callback to record whether logging was on at the moment of the
    // question.
    bool logOnWhenAsked = false;
    onCall = [&](const modal::Call& call) {
        logOnWhenAsked = Form1->CheckBox8->isChecked();
        ASSERT_EQ(call.kind, modal::Kind::Dialog);
        auto* question = qobject_cast<FileCheckQuestion*>(call.dialog);
        ASSERT_NE(question, nullptr);
        // The question names the changed file and its new sum.
        EXPECT_EQ(question->Message->text().toStdString(), crcQuestionText(dir + "changed", 297));
    };
    // Yes lets the load replace the stored sum with the new one.
    answer = modal::mrYes;
    form->LoadLocalConfig();

    // One dialog only: the file without a stored sum raised none.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(logOnWhenAsked);
    // Both rules now hold the file's sum of 297.
    EXPECT_EQ(ProcsList[0].CRC, 297u);
    EXPECT_EQ(ProcsList[1].CRC, 297u);
    const std::string log = vtest::readFile(logPath);
    EXPECT_NE(log.find("    ! " + dir +
                       "changed was changed! Possible Virus attack! Please check this file!\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("    ! " + dir + "changed CRC was recalculated!\r\n"), std::string::npos);
}

// An autosave tick writes nothing before the load has finished. A failed write throws but clears
// AutosaveBusy, so a later tick can save again.
TEST_F(ConfigForm, AutosaveWaitsForTheLoadAndRecoversFromAFailedSave) {
    auto form = makeForm();
    form->ConfigLoaded = false;
    // ConfigLoaded is false, so this tick must not write anything.
    form->Timer3Timer();
    EXPECT_FALSE(storedValue(kConfigValueName)); // not before the load has finished

    form->ConfigLoaded = true;
    // A file where the key's folder belongs: the store cannot be written.
    const std::string key = platform::configHome() + "/velmaris/registry/HKCU/Software";
    ASSERT_TRUE(vtest::writeFile(key, "in the way"));
    // The exception leaves the tick, and the busy flag is cleared on the way out.
    EXPECT_THROW(form->Timer3Timer(), std::runtime_error);
    EXPECT_FALSE(form->AutosaveBusy);

    std::filesystem::remove(key);
    // With the file removed, the next tick stores the value.
    form->Timer3Timer();
    EXPECT_TRUE(storedValue(kConfigValueName));
}
