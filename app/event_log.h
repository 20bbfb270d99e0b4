#pragma once
// The event log: a text file beside the program, one stamped line per entry,
// and the newest entries mirrored in the View button's hint and the float
// window's list. Everything here works without the main window.
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QString;

// "<program file name without extension>.LOG" in dir (which ends with "/").
std::string logPathFor(const std::string& programPath, const std::string& dir);
// The log of this program: in the program folder when it is writable, else in
// $XDG_DATA_HOME/velmaris/.
std::string defaultLogPath();

// "dd-mm-yyyy hh:mm:ss" of a local time.
std::string logStamp(const std::tm& local);
std::string logStampNow();

// Control characters would split an entry or forge another one: they become
// "\n", "\r", "\t" or "\xNN".
std::string escapeLogText(std::string_view text);

// The first two lines of a new log file, each ended by CR LF.
std::string logHeader(const std::string& stamp);

// Appends one entry (ended by CR LF) to the log, creating it 0600 with its
// header when it is missing or empty. Safe against other writers and against
// a trim running at the same time. False when the file could not be written.
bool appendLogLine(const std::string& path, const std::string& entry, const std::string& stamp);

// The writer of the main window: the file plus the newest five entries.
class EventLog {
public:
    static constexpr int kHintLines = 5;

    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }

    // Writes one entry stamped now and returns it (stamp, four blanks, the
    // escaped text) for the float window's list. A failed write loses the
    // entry for the file only.
    std::string write(std::string_view text);
    std::string write(std::string_view text, const std::string& stamp);

    // The newest entries since the start, oldest first; empty until written.
    const std::array<std::string, kHintLines>& lastLogLines() const { return lastLogLines_; }
    // The View button's hint: the five entries joined by "\n".
    std::string hint() const;

private:
    std::string path_;
    std::array<std::string, kHintLines> lastLogLines_;
};

// A tool tip showing text as it is, never as markup.
QString plainToolTip(const std::string& text);

// The float window's list keeps the newest 21 entries; a selection on the
// newest entry follows each new one.
constexpr int kFloatLogLines = 21;
void addFloatLogLine(QListWidget& list, const QString& entry);

// Where the float window's parts go with the log list shown or hidden.
struct FloatLogLayout {
    bool listVisible;
    int image1Left;
    int image2Left;
    int width;
};
FloatLogLayout floatLogLayout(bool logEnabled, int listWidth, int image1Width, int image2Width);

// File activity: with "Detailed Log" every change is logged, without it only
// changes naming an ".EXE" file.
bool fileChangeLogged(bool detailed, std::string_view line);

// The line limit applied by the viewer: 0 (no limit) or kLogLinesBound up to
// kLogLinesMax. A first run starts with kLogLinesDefault.
constexpr int kLogLinesBound = 500;
constexpr int kLogLinesMax = 99999;
constexpr int kLogLinesDefault = 500;
bool logLimitValid(int value);
// The label beside the limit edit while a value is typed.
std::string logLimitLabel(int value);
// The label once the focus has left the edit.
std::string logLimitIdleLabel();
// The notice when the edit cannot be read.
std::string logLimitNotice();
// The limit in force after the focus left the edit showing value.
int logLimitOnExit(int current, int value);
// The edit's text as a number: not a number reads as 0; clamped to the range.
int logLimitFromText(std::string_view text);

// Cuts the log to its newest lines (the header counts as lines).
struct LogTrim {
    bool read = false;              // the file existed and was read
    bool trimmed = false;           // lines were cut and the file replaced
    bool writeFailed = false;       // cutting was due but the old file stays as it was
    std::vector<std::string> lines; // the lines kept, without line ends
};
// limit <= 0 keeps everything. Entries appended by other writers while it runs
// are kept; a failed write leaves the old file whole. onCut runs before the
// file is replaced, and must not let events run.
LogTrim trimLog(const std::string& path, int limit, const std::function<void()>& onCut = {});

// Deletes the log (a failure is ignored).
void clearLog(const std::string& path);
// The entry that follows a clear.
std::string logClearedText(const std::string& dateTime);
