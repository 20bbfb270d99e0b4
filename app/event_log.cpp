/*
 * Writes the event log file and mirrors its newest entries for the window. EventLog::write stamps
 * and escapes each entry and keeps it in a ring of five. appendLogLine then adds it to the file
 * under an exclusive flock. trimLog and clearLog take the same lock on the same path. After
 * locking, a writer checks that its descriptor still names the file, so a trim's rename or a
 * clear's unlink sends it to reopen the path. The rest are small helpers for the float window's
 * list and layout, the Detailed Log filter and the line-limit edit.
 */
#include "app/event_log.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <QListWidget>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a writer or the trim waits for the other before going on.
constexpr auto kLockWait = std::chrono::milliseconds(2000);

// Owns one descriptor and closes it when it goes out of scope, so every early return in the
// open-lock-write loops releases the descriptor and its flock. Copying is deleted so the
// descriptor is closed only once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// flock is held per open file description, so it also orders threads of our
// own process. Bounded: a stuck holder never hangs the caller.
bool lockBounded(int fd) {
    // The loop retries a non-blocking lock about once a millisecond until this deadline.
    const auto end = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        // Any error other than contention or an interrupt fails at once instead of waiting out the
        // deadline.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The descriptor still refers to what the path names: the trim replaces the
// file by rename and Clear removes it, so a writer that opened the old one
// must open again.
bool stillAtPath(int fd, const std::string& path) {
    // Compares the device and inode of the open file with those of whatever the path names now. A
    // path removed by a clear fails stat, which counts as moved.
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool isRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// write may take fewer bytes than asked, so the rest is sent from where it stopped. EINTR retries,
// and any other error returns false, possibly after part of the data was written.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

// Splits on LF and drops one CR before it, so CR LF and bare LF files both give clean lines. A
// last line without a newline is kept, and a trailing newline adds no empty line. For example,
// "a\r\nb\n\nc" gives "a", "b", "" and "c".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        size_t len = end - pos;
        if (len > 0 && text[pos + len - 1] == '\r')
            --len;
        lines.emplace_back(text, pos, len);
        pos = next;
    }
    return lines;
}

} // namespace

// Takes the text after the last slash and cuts it at its last dot, so "/opt/x/tool.bin" with dir
// "/var/" gives "/var/tool.LOG". dir is joined as it is, so it needs its trailing slash.
std::string logPathFor(const std::string& programPath, const std::string& dir) {
    const size_t slash = programPath.rfind('/');
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return dir + name + ".LOG";
}

std::string defaultLogPath() {
    return logPathFor(platform::programPath(), platform::writableProgramDir());
}

// tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
std::string logStamp(const std::tm& local) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string logStampNow() {
    // localtime_r fills a local struct instead of the shared static buffer that localtime uses.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return logStamp(local);
}

// Bytes from 0x20 up, except DEL, are copied, which includes every byte from 0x80 up, so UTF-8
// passes whole. Byte 0x1B, for example, becomes "\x1B". A backslash already in the text is copied
// as it is.
std::string escapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string logHeader(const std::string& stamp) {
    return "Velmaris LOG File\r\nCreated: " + stamp + "\r\n";
}

// Each call opens, locks, writes and closes again and holds no descriptor between entries, so a
// trim or clear that happens in between is seen on the next call.
bool appendLogLine(const std::string& path, const std::string& entry, const std::string& stamp) {
    const std::string line = entry + "\r\n";
    // A few rounds: each one that finds the file replaced opens the new one.
    for (int round = 0; round < 5; ++round) {
        // O_NONBLOCK keeps a FIFO at the log's place from blocking us.
        Fd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
        if (!fd.ok() || !isRegular(fd.get()))
            return false;
        // If the lock times out, the line is still appended, unlocked, through O_APPEND; only a
        // writer that holds the lock checks for replacement.
        const bool locked = lockBounded(fd.get());
        // A trim renamed over the file or a clear removed it while we waited. Closing and opening
        // the path again reaches the new file or creates it.
        if (locked && !stillAtPath(fd.get(), path))
            continue;
        // When the lock is held, the size is read under it, so two writers cannot both see 0 and
        // each write a header.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return false;
        // Whoever writes first into a new (empty) file writes its header.
        return writeAll(fd.get(), st.st_size == 0 ? logHeader(stamp) + line : line);
    }
    return false;
}

std::string EventLog::write(std::string_view text) {
    return write(text, logStampNow());
}

// Rotating left by one moves the oldest entry to the back, where the new one overwrites it. With
// entries A to E, writing F leaves B to F. The file append runs only when a path is set, and its
// result is ignored.
std::string EventLog::write(std::string_view text, const std::string& stamp) {
    std::string entry = stamp + "    " + escapeLogText(text);
    std::rotate(lastLogLines_.begin(), lastLogLines_.begin() + 1, lastLogLines_.end());
    lastLogLines_.back() = entry;
    if (!path_.empty())
        appendLogLine(path_, entry, stamp);
    return entry;
}

// Joins all five slots, empty ones included, so before the fifth write the hint starts with blank
// lines.
std::string EventLog::hint() const {
    std::string out;
    for (int i = 0; i < kHintLines; ++i) {
        if (i > 0)
            out += '\n';
        out += lastLogLines_[i];
    }
    return out;
}

// WhiteSpacePre keeps spaces and line breaks, and the conversion escapes markup characters.
QString plainToolTip(const std::string& text) {
    return Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpacePre);
}

void addFloatLogLine(QListWidget& list, const QString& entry) {
    // Drops only one item per call, so a list that reached 21 stays at 21 after the add.
    if (list.count() > kFloatLogLines - 1) {
        // A selection on the dropped line goes with it.
        const bool droppedSelected = list.currentRow() == 0;
        // takeItem hands the item back to the caller, so it is deleted here.
        delete list.takeItem(0);
        if (droppedSelected)
            list.setCurrentRow(-1);
    }
    list.addItem(entry);
    // If the previous last entry was current, which is now the second to last, the selection moves
    // to the new one. A selection anywhere else stays put.
    if (list.currentRow() == list.count() - 2)
        list.setCurrentRow(list.count() - 1);
}

// The parts sit side by side with 2 pixels added. Widths 200, 32 and 32 give lefts 202 and 234 and
// width 266 with the log shown. With it hidden they give lefts 0 and 34 and width 66.
FloatLogLayout floatLogLayout(bool logEnabled, int listWidth, int image1Width, int image2Width) {
    if (logEnabled)
        return {true, listWidth + 2, listWidth + image1Width + 2,
                listWidth + image1Width + image2Width + 2};
    return {false, 0, image1Width + 2, image1Width + image2Width + 2};
}

bool fileChangeLogged(bool detailed, std::string_view line) {
    if (detailed)
        return true;
    // Only ASCII letters are upper-cased, so ".exe" matches too, anywhere in the line.
    std::string upper(line);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return upper.find(".EXE") != std::string::npos;
}

bool logLimitValid(int value) {
    return value == 0 || (value >= kLogLinesBound && value <= kLogLinesMax);
}

std::string logLimitLabel(int value) {
    return logLimitValid(value) ? logLimitIdleLabel()
                                : "Must be\n0 or >" + std::to_string(kLogLinesBound);
}

std::string logLimitIdleLabel() {
    return "Max Length:";
}

std::string logLimitNotice() {
    return "This value must be 0 or >" + std::to_string(kLogLinesBound);
}

int logLimitOnExit(int current, int value) {
    return logLimitValid(value) ? value : current;
}

// from_chars rejects a plus sign, so spaces and one leading plus are stripped first. "  +600 "
// gives 600, and "12a" or "" gives 0. "-5" clamps to 0 and 100000 clamps to 99999. A number too
// big for int reads as 0.
int logLimitFromText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return 0;
    return std::clamp(value, 0, kLogLinesMax);
}

LogTrim trimLog(const std::string& path, int limit, const std::function<void()>& onCut) {
    LogTrim result;
    for (int round = 0; round < 5; ++round) {
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.ok() || !isRegular(fd.get()))
            return result;
        // Writers wait while we hold the lock and then follow the rename, so
        // nothing appended after our read is lost. Without the lock we only read.
        const bool locked = lockBounded(fd.get());
        if (locked && !stillAtPath(fd.get(), path))
            continue;
        std::string text;
        if (!readAll(fd.get(), text))
            return result;
        result.read = true;
        result.lines = splitLines(text);
        if (limit <= 0 || result.lines.size() <= static_cast<size_t>(limit))
            return result;
        result.lines.erase(result.lines.begin(),
                           result.lines.end() - static_cast<std::ptrdiff_t>(limit));
        // An unlocked rewrite could lose a concurrent append, so the kept lines are returned and
        // the file is left as it was.
        if (!locked) {
            result.writeFailed = true;
            return result;
        }
        if (onCut)
            onCut();
        // Kept lines are rejoined with CR LF, even if the file had bare LF ends.
        std::string kept;
        kept.reserve(text.size());
        for (const auto& line : result.lines) {
            kept += line;
            kept += "\r\n";
        }
        result.trimmed = platform::writeFileAtomically(path, kept);
        result.writeFailed = !result.trimmed;
        return result;
    }
    return result;
}

void clearLog(const std::string& path) {
    // Under the lock, so that no writer is left appending to the removed file.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // A lock timeout is ignored and the unlink runs anyway. Writers that were waiting then fail
    // stillAtPath, reopen and start a new file with a header.
    if (fd.ok())
        lockBounded(fd.get());
    ::unlink(path.c_str());
}

std::string logClearedText(const std::string& dateTime) {
    return "LOG File cleared " + dateTime;
}
