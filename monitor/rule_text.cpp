/*
 * Builds the comparison form of names and folders, and splits and trims path texts. UpperText
 * raises plain ASCII directly. For other text it checks that the bytes are valid UTF-8 by a round
 * trip through QString before applying Qt's full upper-casing. The path helpers split only at the
 * last '/'.
 */
#include "monitor/rule_text.h"

#include <QString>

namespace {

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Only 'a' to 'z' change, so bytes of other scripts and of invalid sequences keep their values.
void raiseAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

std::string UpperText(std::string_view text) {
    std::string out(text);
    if (isAscii(text)) {
        raiseAscii(out);
        return out;
    }
    const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A decode and re-encode that does not return the same bytes marks the text as invalid UTF-8.
    if (wide.toUtf8() != QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))) {
        raiseAscii(out); // not valid UTF-8: decoding would merge different names
        return out;
    }
    // QString's upper-casing covers letters beyond ASCII, and the result is rebuilt from the
    // QString rather than changed in place.
    return wide.toUpper().toStdString();
}

std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind('/');
    // For "/usr/bin/app" the folder is "/usr/bin/", slash included. A text with no slash gives an
    // empty folder.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string TrimText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    // Any byte up to 0x20 counts as blank, so tabs, newlines and other control bytes are trimmed
    // too. An all-blank text gives an empty string.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool IsBlankText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}
