/*
 * Maps a program's absolute path to an icon by reading desktop entries. applicationFolders lists
 * the entry folders, and DesktopIcons indexes every *.desktop file in them, keyed by the resolved
 * TryExec and Exec programs and holding their Icon value. iconByName then turns that value into a
 * QIcon. The index lives in one function-local instance behind a mutex and is rebuilt whenever the
 * folders' modification times differ from those at the last build.
 */
#include "monitor/program_icon.h"

#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdlib>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Empty pieces are dropped, so "a::b:" gives "a" and "b"; a null or empty text uses the fallback
// list.
std::vector<std::string> splitColon(const char* text, const char* fallback) {
    const std::string all = text && *text ? text : fallback;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t colon = all.find(':', start);
        const size_t end = colon == std::string::npos ? all.size() : colon;
        if (end > start)
            parts.push_back(all.substr(start, end - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return parts;
}

std::vector<std::string> applicationFolders() {
    // The user's data folder comes first, so its entries win over system ones when both name the
    // same program.
    std::vector<std::string> folders{platform::dataHome() + "/applications"};
    for (const std::string& d :
         splitColon(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        folders.push_back(d + "/applications");
    return folders;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    // Any failure, such as a missing file, gives an empty string, which callers treat as no
    // program.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The program a command names: a path as it is, a bare name through PATH.
std::string resolveCommand(const std::string& command) {
    if (command.empty())
        return {};
    // A command with a slash is resolved as written, relative to the working directory when not
    // absolute; a bare name takes the first PATH folder where it is executable.
    if (command.find('/') != std::string::npos)
        return realPath(command);
    for (const std::string& dir : splitColon(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin")) {
        const std::string candidate = dir + "/" + command;
        if (::access(candidate.c_str(), X_OK) == 0)
            return realPath(candidate);
    }
    return {};
}

// The first word of an Exec value, unquoted as desktop entries quote it; an
// "env VAR=value ..." prefix is passed over.
std::string execProgram(const QString& exec) {
    QStringList words;
    QString word;
    // quoted means inside double quotes, where a backslash escapes the next character; any marks
    // that the current word has begun, so a "" pair still counts as an empty word. For example,
    // env A=1 "/opt/my app/run" %U gives /opt/my app/run.
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    // After env, the assignments are skipped up to the first word without '=' or starting with
    // '-', and that word is returned.
    int first = 0;
    if (!words.isEmpty() && QFileInfo(words[0]).fileName() == QLatin1String("env")) {
        first = 1;
        while (first < words.size() && words[first].contains(u'=') &&
               !words[first].startsWith(u'-'))
            ++first;
    }
    return first < words.size() ? words[first].toStdString() : std::string();
}

class DesktopIcons {
public:
    QString iconNameOf(const std::string& program) {
        std::lock_guard lock(mutex_);
        // stamps_ starts empty while folderStamps returns one stamp per folder, so the first call
        // always loads.
        const std::vector<long long> stamps = folderStamps();
        if (stamps != stamps_) {
            stamps_ = stamps;
            load();
        }
        const auto it = icons_.find(program);
        return it == icons_.end() ? QString() : it->second;
    }

private:
    static std::vector<long long> folderStamps() {
        std::vector<long long> stamps;
        for (const std::string& f : applicationFolders()) {
            struct stat st {};
            // A stamp is the folder's own modification time in nanoseconds, or -1 when it cannot
            // be stat'ed, so a folder appearing or vanishing also triggers a reload.
            stamps.push_back(::stat(f.c_str(), &st) == 0
                                 ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                                       st.st_mtim.tv_nsec
                                 : -1);
        }
        return stamps;
    }

    void load() {
        icons_.clear();
        for (const std::string& folder : applicationFolders()) {
            QDirIterator it(QString::fromStdString(folder), {QStringLiteral("*.desktop")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                readEntry(it.next());
        }
    }

    void readEntry(const QString& file) {
        QFile f(file);
        // Unreadable files and files over 1 MiB are skipped.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > 1 << 20)
            return;
        bool inEntry = false;
        QString exec, tryExec, icon;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            // Only keys inside the [Desktop Entry] group count; a later key of the same name in
            // that group replaces an earlier one.
            if (line.startsWith(u'[')) {
                inEntry = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inEntry)
                continue;
            if (line.startsWith(QLatin1String("Exec=")))
                exec = line.mid(5).trimmed();
            else if (line.startsWith(QLatin1String("TryExec=")))
                tryExec = line.mid(8).trimmed();
            else if (line.startsWith(QLatin1String("Icon=")))
                icon = line.mid(5).trimmed();
        }
        // Entries without an Icon value add nothing to the index.
        if (icon.isEmpty())
            return;
        // The first entry that names a program wins.
        for (const std::string& program :
             {resolveCommand(tryExec.toStdString()), resolveCommand(execProgram(exec))})
            if (!program.empty())
                icons_.try_emplace(program, icon);
    }

    std::mutex mutex_;
    std::vector<long long> stamps_;
    std::unordered_map<std::string, QString> icons_;
};

DesktopIcons& desktopIcons() {
    // One index serves the whole program and is built on the first call.
    static DesktopIcons icons;
    return icons;
}

QIcon iconByName(const QString& name) {
    // An absolute Icon value is a file used directly; a name tries the icon theme first, then
    // /usr/share/pixmaps with .png, .svg and .xpm in that order.
    if (name.startsWith(u'/'))
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    for (const char* ext : {".png", ".svg", ".xpm"}) {
        const QString file = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(ext);
        if (QFileInfo::exists(file))
            return QIcon(file);
    }
    return {};
}

} // namespace

QIcon ExtractProgramIcon(const std::string& programPath) {
    // Empty or relative paths give a null icon; the key is matched as given, so a program is found
    // only under the real path its desktop entry resolves to.
    if (programPath.empty() || programPath[0] != '/')
        return {};
    const QString name = desktopIcons().iconNameOf(programPath);
    return name.isEmpty() ? QIcon() : iconByName(name);
}
