#pragma once
// Check sums of program files, and the check of a rule's stored sum against
// its file, which warns when a program file was replaced or removed.
#include "monitor/rule_record.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Files are read in pieces of this size.
constexpr size_t kCheckCrcChunk = 1000000;

// The check sum of a file: its size plus every byte taken as a signed 8-bit
// number, modulo 2^32; 1 in place of 0. 0 when the file cannot be read or is
// no regular file (a FIFO or a device is never read).
uint32_t checkCRC(const std::string& fileName);

// Answers of the warning question, as modal results; any other result (the
// close box) counts as No.
enum class CrcAnswer : int { Yes = 6, No = 7, NoToAll = 9, YesToAll = 10 };

// "to All" answers hold until the program ends.
struct FileCheckFlags {
    bool FileCheckYesToAll = false;
    bool FileCheckNoToAll = false;
};
// The flags of this run.
extern FileCheckFlags FileCheckState;

// The question for a changed file (sum not 0) or a deleted one (sum 0).
std::string crcQuestionText(const std::string& fileName, uint32_t currentSum);

// Compares the sum stored in the first counted rule of fileName (folder and
// file name, compared upper-cased) with the file's present one: stores it the
// first time, otherwise logs a change or deletion and asks whether to take the
// new sum. Does nothing when checking is off or no rule matches.
void checkRuleCRC(const std::string& fileName, bool checkingOn, std::span<proc> rules,
                  FileCheckFlags& flags, const std::function<void(const std::string&)>& writeLog,
                  const std::function<int(const std::string& question)>& ask);
