/*
 * Computes an additive check sum of a file and compares it with the sum stored in the matching
 * rule. When they differ, it logs the change and asks through a callback whether to take the new
 * sum. The shared FileCheckFlags let a "to All" answer stand in for every later question of the
 * run.
 */
#include "app/file_check.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

FileCheckFlags FileCheckState;

namespace {

// Upper-cases through QString from UTF-8, so non-ASCII letters are folded too.
std::string upper(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toUpper()
        .toStdString();
}

} // namespace

uint32_t checkCRC(const std::string& fileName) {
    // Refuse what is no regular file before opening it (opening a device can
    // have effects of its own), and again on the descriptor, which is what we
    // read. O_NONBLOCK keeps a FIFO put there meanwhile from blocking the open.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;

    // The size seeds the sum, so appending zero bytes still changes it.
    uint32_t sum = static_cast<uint32_t>(st.st_size);
    const auto buffer = std::make_unique<signed char[]>(kCheckCrcChunk);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kCheckCrcChunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0; // a half-read file has no meaningful sum
        }
        int32_t piece = 0; // at most 10^6 * 128 in magnitude: no overflow
        for (ssize_t i = 0; i < n; ++i)
            piece += buffer[i];
        sum += static_cast<uint32_t>(piece);
    }
    // 0 is reserved for an unreadable or missing file, so a computed 0 is reported as 1.
    return sum == 0 ? 1 : sum;
}

std::string crcQuestionText(const std::string& fileName, uint32_t currentSum) {
    const std::string tail = "\nUpdate info about this file? (If your answer is \"yes\" then this "
                             "message will not be shown.)";
    if (currentSum != 0)
        return "Warning!\nFile: " + fileName +
               "\nwas changed!\nPossible Virus attack!\nPlease check this file!" + tail;
    return "Warning!\nFile: " + fileName + "\nwas deleted!" + tail;
}

void checkRuleCRC(const std::string& fileName, bool checkingOn, std::span<proc> rules,
                  FileCheckFlags& flags, const std::function<void(const std::string&)>& writeLog,
                  const std::function<int(const std::string& question)>& ask) {
    const std::string wanted = upper(fileName);
    proc* rule = nullptr;
    for (proc& r : rules) {
        if (upper(r.Path + r.Name) == wanted) {
            rule = &r;
            break;
        }
    }
    if (!rule || !checkingOn)
        return;

    const uint32_t sum = checkCRC(fileName);
    // A stored 0 means no sum yet, and the current one, even 0 for a missing file, is stored
    // without a warning.
    if (rule->CRC == 0) {
        rule->CRC = sum;
        return;
    }
    if (rule->CRC == sum)
        return;

    const std::string file = rule->Path + rule->Name;
    writeLog(sum != 0 ? "! " + file + " was changed! Possible Virus attack! Please check this file!"
                      : "! " + file + " was deleted!");

    bool yes;
    // NoToAll is tested first, so it wins if both flags are set.
    if (flags.FileCheckNoToAll) {
        yes = false;
    } else if (flags.FileCheckYesToAll) {
        yes = true;
    } else {
        const int answer = ask(crcQuestionText(fileName, sum));
        if (answer == static_cast<int>(CrcAnswer::YesToAll))
            flags.FileCheckYesToAll = true;
        else if (answer == static_cast<int>(CrcAnswer::NoToAll))
            flags.FileCheckNoToAll = true;
        // Any result other than Yes or YesToAll, the close box's included, counts as No.
        yes = answer == static_cast<int>(CrcAnswer::Yes) ||
              answer == static_cast<int>(CrcAnswer::YesToAll);
    }
    if (yes) {
        rule->CRC = sum;
        writeLog("! " + file + " CRC was recalculated!");
    }
}
