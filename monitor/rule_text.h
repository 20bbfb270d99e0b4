#pragma once
// Text helpers of the rule table and the monitoring tick: the upper-case form
// that every rule comparison uses, and the split of a program path into its
// folder and file name.
#include <string>
#include <string_view>

// The upper-case form used to compare program names and folders. Texts are
// UTF-8; ASCII takes a fast path. Bytes that are no valid UTF-8 stay as they
// are (only their ASCII letters are raised), so two different invalid names
// never compare equal.
std::string UpperText(std::string_view text);

// The folder of a path: everything up to and including its last "/"; empty
// when it has none.
std::string ExtractFilePath(std::string_view path);
// The file name of a path: everything after its last "/".
std::string ExtractFileName(std::string_view path);

// The text without leading and trailing blanks and control characters
// (bytes up to 0x20).
std::string TrimText(std::string_view text);
// Whether the text is empty once trimmed.
bool IsBlankText(std::string_view text);
