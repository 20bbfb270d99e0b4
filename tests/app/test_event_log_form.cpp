// The event log through the main window: WriteLog, the Options page's log
// controls, the viewer and Clear.
#include "app/log_viewer.h"
#include "form_fixture.h"
#include "stats/float_info.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QListWidget>

namespace {

// Unlike the helper in the other log test file, text after the last CR LF is silently ignored
// here.
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = vtest::readFile(path);
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

// Whether text has the shape of mask, where each '0' stands for a digit.
bool hasShape(const std::string& text, const std::string& mask) {
    if (text.size() != mask.size())
        return false;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                           : text[i] != mask[i])
            return false;
    return true;
}
const std::string kStampShape = "00-00-0000 00:00:00";

// A main window whose log goes to a fresh folder, with its float window.
std::string useFreshLog(TForm1& form) {
    // Form12 is created once and then reused by every test that calls this helper.
    if (!Form12)
        Form12 = new TForm12();
    const std::string path = vtest::makeTempDir("log") + "/Velmaris.LOG";
    // Pointing LogPath at a new temporary folder keeps each test's file apart.
    form.LogPath = QString::fromStdString(path);
    return path;
}

} // namespace

using LogForm = FormTest;

TEST_F(LogForm, WriteLogOnlyWhileEnabledWithHintAndFloatList) {
    auto form = makeForm();
    const std::string path = useFreshLog(*form);
    QListWidget& floatList = *Form12->ListBox1;

    // While CheckBox8 is unchecked, WriteLog writes no file, leaves the tooltip as View and adds
    // nothing to the list.
    form->WriteLog("! while off");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(form->LbSpeedButton11->toolTip(), "View");
    EXPECT_EQ(floatList.count(), 0);

    form->CheckBox8->setChecked(true);
    EXPECT_TRUE(form->CheckBox11->isEnabled());
    EXPECT_FALSE(floatList.isHidden());
    // The width matches floatLogLayout with the list shown: 473+22+21+2 = 518.
    EXPECT_EQ(Form12->width(), 473 + 22 + 21 + 2);

    form->WriteLog("! Velmaris started.");
    const auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Velmaris LOG File");
    // The stamp is taken after the 9-character "Created: " prefix. Because the first write creates
    // the header, the entry carries the same stamp. The std::min guards against a short line.
    const std::string stamp = lines[1].substr(std::min<size_t>(9, lines[1].size()));
    ASSERT_TRUE(hasShape(lines[1], "Created: " + kStampShape)) << lines[1];
    const std::string entry = stamp + "    ! Velmaris started.";
    EXPECT_EQ(lines[2], entry);
    // Index 4 is the newest of the five remembered lines.
    EXPECT_EQ(form->LastLogLines[4].toStdString(), entry);
    EXPECT_EQ(form->LbSpeedButton11->toolTip(), plainToolTip("\n\n\n\n" + entry));
    ASSERT_EQ(floatList.count(), 1);
    EXPECT_EQ(floatList.item(0)->text().toStdString(), entry);
    EXPECT_EQ(floatList.currentRow(), 0);

    // One call, one line, whatever the text holds; the list keeps the newest 21.
    form->WriteLog("! a\r\nforged line");
    for (int i = 3; i <= 22; ++i)
        form->WriteLog(QStringLiteral("+ entry %1").arg(i));
    EXPECT_EQ(fileLines(path).size(), 2u + 22u);
    EXPECT_NE(fileLines(path)[3].find("! a\\r\\nforged line"), std::string::npos);
    ASSERT_EQ(floatList.count(), 21);
    EXPECT_TRUE(floatList.item(0)->text().endsWith("! a\\r\\nforged line"));
    EXPECT_EQ(floatList.currentRow(), 20); // the selection followed the newest

    // Unchecking disables CheckBox11, hides the list, shrinks the window to 45 and stops further
    // writes.
    form->CheckBox8->setChecked(false);
    EXPECT_FALSE(form->CheckBox11->isEnabled());
    EXPECT_TRUE(floatList.isHidden());
    EXPECT_EQ(Form12->width(), 22 + 21 + 2);
    form->WriteLog("! while off again");
    EXPECT_EQ(fileLines(path).size(), 2u + 22u);
    EXPECT_EQ(floatList.count(), 21);
}

TEST_F(LogForm, LineLimitEditAcceptsZeroOrTheBoundAndUp) {
    auto form = makeForm();
    // A first run starts with the limit the edit shows.
    EXPECT_EQ(form->LogMaxLines, 500);
    EXPECT_EQ(form->CSpinEdit3->value(), 500);

    const char* const invalid = "Must be\n0 or >500";
    const struct {
        const char* typed;
        const char* labelWhileTyped; // null: the text is no number yet
        int limitAfter;              // -1: the limit in force stays
        const char* shownAfter;
    } cases[] = {
        {"0", "Max Length:", 0, "0"},
        {"1", invalid, -1, "1"},
        {"499", invalid, -1, "499"},
        {"500", "Max Length:", 500, "500"},
        {"501", "Max Length:", 501, "501"},
        {"99999", "Max Length:", 99999, "99999"},
        {"", nullptr, 0, "0"},
    };
    QLineEdit* edit = form->CSpinEdit3->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resetting to 700 before each case makes it visible when an invalid entry leaves the
        // limit unchanged.
        form->LogMaxLines = 700;
        form->CSpinEdit3->setValue(700);
        // Setting the spin box's inner line edit stands in for typing. The label updates as soon
        // as the text changes.
        edit->setText(QString::fromLatin1(c.typed));
        if (c.labelWhileTyped) {
            EXPECT_EQ(form->Label82->text(), c.labelWhileTyped);
        }
        // Focus leaving the edit commits the value. An empty text becomes 0, and invalid text
        // reverts to the limit in force.
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(form->CSpinEdit3, &leave);
        EXPECT_EQ(form->LogMaxLines, c.limitAfter < 0 ? 700 : c.limitAfter);
        EXPECT_EQ(form->CSpinEdit3->text(), c.shownAfter);
        EXPECT_EQ(form->Label82->text(), "Max Length:");
    }
    // No case may open a modal dialog.
    EXPECT_TRUE(calls.empty());
}

TEST_F(LogForm, ViewTrimsToTheLimitAndClearAsksFirst) {
    auto form = makeForm();
    const std::string path = useFreshLog(*form);
    const std::string stamp = "01-02-2024 03:04:05";
    // The 2 header lines plus 598 entries make 600 lines, 100 over the limit.
    std::string text = logHeader(stamp);
    for (int i = 1; i <= 598; ++i)
        text += stamp + "    + entry " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(vtest::writeFile(path, text));

    // "View" opens the viewer with the limit; activating it trims.
    form->LogMaxLines = 500;
    // The hook activates the viewer when it is shown modally, and activating it is what trims the
    // log.
    onCall = [](const modal::Call& call) {
        if (auto* viewer = qobject_cast<TForm11*>(call.dialog))
            viewer->FormActivate();
    };
    form->LbSpeedButton11->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "TForm11");
    auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), 500u);
    // The newest 500 of 600 lines start at entry 99, so the header is gone.
    EXPECT_EQ(lines.front(), stamp + "    + entry 99");

    onCall = nullptr;
    // Answering No to the question leaves the file untouched.
    answer = modal::mrNo;
    form->LbSpeedButton12->click();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].kind, modal::Kind::Question);
    EXPECT_EQ(calls[1].text, "Are you sure?");
    EXPECT_EQ(calls[1].buttons, unsigned(modal::btYes | modal::btNo));
    EXPECT_EQ(fileLines(path).size(), 500u);

    // Logging is switched on so the clear writes its notice. Answering Yes then leaves a new
    // header and a single cleared line.
    form->CheckBox8->setChecked(true);
    answer = modal::mrYes;
    form->LbSpeedButton12->click();
    lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Velmaris LOG File");
    // The date in the cleared notice is year first, unlike the day-first stamp before it.
    EXPECT_TRUE(hasShape(lines[2], kStampShape + "    LOG File cleared 0000-00-00 00:00:00"))
        << lines[2];
}
