/*
 * Turns a ConfigRecord into a flat byte record and back, and wraps it for storage.
 * encodeConfigPlain writes the fields in one fixed order through Writer, as little-endian 32-bit
 * words, length-prefixed texts, 10-byte extended values and 8-byte doubles; decodeConfigPlain
 * reads the same order through Reader, which checks every length against the bytes left and keeps
 * the first reason for a failure. encryptConfig encrypts the plain record with Blowfish and
 * appends an 8-byte XOR trailer over the encrypted bytes, and decryptConfig checks that trailer
 * before decrypting. The last functions build a restored rule's display row and mark the program's
 * own rule.
 */
#include "app/config_record.h"

#include "app/cipher.h"
#include "app/text_format.h"
#include "monitor/rule_table.h"
#include "platform/extended.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bytes of the record with no rules, no members, no selected rows and every
// text empty.
constexpr size_t kFixedBytes = 10678;
// A rule entry and a member entry with empty texts.
constexpr size_t kRuleBytes = 66;
// Two length words and the rating, 4 + 4 + 4. A rule's 66 are: two length words 8; level,
// importance, utilization and matching mode 16; four flags 16; run count 4; total run time 10; two
// flags 8; check sum 4.
constexpr size_t kMemberBytes = 12;

// Appends fields to one string in the record's byte order, which is the same on every host.
class Writer {
public:
    explicit Writer(size_t reserve) { out_.reserve(reserve); }

    void i32(int32_t v) { u32(uint32_t(v)); }
    void u32(uint32_t v) {
        // Low byte first: 0x01020304 is written as 04 03 02 01.
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out_.append(b, 4);
    }
    void boolean(bool v) { u32(v ? 1 : 0); }
    void str(const std::string& s) {
        // The length word, then the raw bytes with no terminator; an empty text takes only the 4
        // bytes.
        u32(uint32_t(s.size()));
        out_.append(s);
    }
    void ext(long double v) {
        const auto b = platform::encodeExtended(v);
        out_.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // The IEEE bits as two little-endian words, low half first, 8 bytes in all.
    void dbl(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(uint32_t(bits));
        u32(uint32_t(bits >> 32));
    }

    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads from the front; every method returns false instead of reading past the end, and the field
// names only feed the failure text.
class Reader {
public:
    explicit Reader(std::string_view bytes) : data_(bytes) {}

    size_t remaining() const { return data_.size() - pos_; }
    size_t offset() const { return pos_; }
    const std::string& why() const { return why_; }

    // Keeps only the first reason, so the error that stopped the parse is the one reported;
    // returning false lets it end a chain of reads.
    bool fail(std::string text) {
        if (why_.empty())
            why_ = std::move(text);
        return false;
    }

    bool i32(int32_t& v, const char* field) {
        uint32_t u;
        if (!u32(u, field))
            return false;
        v = int32_t(u);
        return true;
    }
    bool u32(uint32_t& v, const char* field) {
        if (!need(4, field))
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos_ += 4;
        return true;
    }
    bool boolean(bool& v, const char* field) {
        uint32_t u;
        if (!u32(u, field))
            return false;
        v = u != 0;
        return true;
    }
    // at is the offset of the length word, for the failure text. The length is read signed: a
    // negative one, or one beyond the bytes left, fails before anything is copied.
    bool str(std::string& s, const char* field) {
        const size_t at = pos_;
        int32_t n;
        if (!i32(n, field))
            return false;
        if (n < 0)
            return fail("text length " + std::to_string(n) + " of " + field + " at byte " +
                        std::to_string(at));
        if (size_t(n) > remaining())
            return fail("text length " + std::to_string(n) + " of " + field + " at byte " +
                        std::to_string(at) + " runs past the end");
        s.assign(data_.data() + pos_, size_t(n));
        pos_ += size_t(n);
        return true;
    }
    bool ext(long double& v, const char* field) {
        if (!need(10, field))
            return false;
        v = platform::decodeExtended(reinterpret_cast<const uint8_t*>(data_.data() + pos_));
        pos_ += 10;
        return true;
    }
    bool dbl(double& v, const char* field) {
        uint32_t lo, hi;
        if (!u32(lo, field) || !u32(hi, field))
            return false;
        const uint64_t bits = uint64_t(hi) << 32 | lo;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    bool skip(size_t n, const char* field) {
        if (!need(n, field))
            return false;
        pos_ += n;
        return true;
    }

private:
    // The failure text gives the offset where the short field starts.
    bool need(size_t n, const char* field) {
        if (n <= remaining())
            return true;
        return fail(std::string("the record ends inside ") + field + " at byte " +
                    std::to_string(pos_));
    }

    std::string_view data_;
    size_t pos_ = 0;
    std::string why_;
};

// 66 bytes plus the two texts, in the order readRule expects; fields such as RunTime are not
// written.
void writeRule(Writer& w, const proc& r) {
    w.str(r.Name);
    w.str(r.Path);
    w.u32(r.RuleValue);
    w.i32(r.Importance);
    w.i32(r.Utilization);
    w.i32(r.Spreading);
    w.boolean(r.ReRun);
    w.boolean(r.MultiProc);
    w.boolean(r.Zapstart);
    w.boolean(r.MemOpt);
    w.i32(r.RunCount);
    w.ext(r.TotalRunTime);
    w.boolean(r.Game);
    w.boolean(r.Unknown);
    w.u32(r.CRC);
}

// The matching mode is read as a full word and narrowed to its low byte. Fields the record does
// not keep get fixed starting values: MemOptCountdown 10, zero run time and zero threads.
bool readRule(Reader& in, proc& r) {
    uint32_t spreading = 0;
    if (!(in.str(r.Name, "a rule's name") && in.str(r.Path, "a rule's folder") &&
          in.u32(r.RuleValue, "a rule's level") && in.i32(r.Importance, "a rule's importance") &&
          in.i32(r.Utilization, "a rule's utilization") &&
          in.u32(spreading, "a rule's matching mode") && in.boolean(r.ReRun, "a rule's flags") &&
          in.boolean(r.MultiProc, "a rule's flags") && in.boolean(r.Zapstart, "a rule's flags") &&
          in.boolean(r.MemOpt, "a rule's flags") && in.i32(r.RunCount, "a rule's run count") &&
          in.ext(r.TotalRunTime, "a rule's total run time") &&
          in.boolean(r.Game, "a rule's flags") && in.boolean(r.Unknown, "a rule's flags") &&
          in.u32(r.CRC, "a rule's check sum")))
        return false;
    r.Spreading = uint8_t(spreading);
    r.MemOptCountdown = 10;
    r.RunTime = 0;
    r.StartThreads = 0;
    return true;
}

void writeHotKey(Writer& w, const HotKeyRow& h) {
    w.boolean(h.Ctrl);
    w.boolean(h.Alt);
    w.boolean(h.Shift);
    w.i32(h.KeyIndex);
    w.str(h.Text);
}

bool readHotKey(Reader& in, HotKeyRow& h) {
    return in.boolean(h.Ctrl, "a hot-key row") && in.boolean(h.Alt, "a hot-key row") &&
           in.boolean(h.Shift, "a hot-key row") && in.i32(h.KeyIndex, "a hot-key row") &&
           in.str(h.Text, "a hot-key text");
}

// What the writer takes of the tables: no more than the reader accepts, so
// that every record written can be read back.
struct Extent {
    size_t rules;
    size_t members;
    std::vector<int32_t> selected;
};

// Example: with 5 members written, selected rows 3, -1, 7, 3 give 3, 3, since -1 and 7 are not
// written members. Duplicates stay, as the reader accepts them; the list is capped at the member
// count, which the reader requires.
Extent extentOf(const ConfigRecord& r) {
    Extent e;
    e.rules = std::min<size_t>(r.Rules.size(), kMaxCountedRules);
    e.members = std::min<size_t>(r.Members.size(), kMemListCapacity);
    for (int32_t row : r.SelectedMemberRows)
        if (row >= 0 && size_t(row) < e.members && e.selected.size() < e.members)
            e.selected.push_back(row);
    return e;
}

// The exact plain length, used only to reserve memory: the fixed part, 66 bytes per written rule
// and 12 per member plus their texts, every other text, and 4 bytes per selected row. A rule with
// a 5-byte name and a 10-byte folder adds 81.
size_t plainSize(const ConfigRecord& r, const Extent& e) {
    size_t n = kFixedBytes;
    for (size_t i = 0; i < e.rules; ++i)
        n += kRuleBytes + r.Rules[i].Name.size() + r.Rules[i].Path.size();
    for (size_t i = 0; i < e.members; ++i)
        n += kMemberBytes + r.Members[i].FirstName.size() + r.Members[i].LastName.size();
    for (const std::string* s :
         {&r.FirstName, &r.LastName, &r.Email, &r.CommunityCode, &r.ProxyHost, &r.ProxyUser,
          &r.ProxyPassword, &r.MessageText, &r.LangName, &r.HotKeys[0].Text, &r.HotKeys[1].Text,
          &r.HotKeys[2].Text})
        n += s->size();
    return n + 4 * e.selected.size();
}

// Unicode upper case through QString, reading the bytes as UTF-8.
std::string upper(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().toStdString();
}

uint8_t xorBytes(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= p[i];
    return x;
}

} // namespace

std::string encodeConfigPlain(const ConfigRecord& r) {
    // Room for the trailer too, so that the encrypted value is never copied.
    const Extent e = extentOf(r);
    Writer w(plainSize(r, e) + 8);
    // The order here and in decodeConfigPlain must match field for field; the counts come from
    // extentOf, so the reader's limits hold for every record written.
    w.i32(kConfigVersion);
    w.u32(uint32_t(e.rules));
    for (size_t i = 0; i < e.rules; ++i)
        writeRule(w, r.Rules[i]);
    // No count is written: the reader loops over the same member of a fresh record, so the length
    // comes from the type.
    for (bool b : r.WelcomeShown)
        w.boolean(b);
    w.i32(r.AdaptiveTiming);
    w.i32(r.LogMaxLines);
    w.str(r.FirstName);
    w.str(r.LastName);
    w.str(r.Email);
    w.i32(r.Gender);
    w.i32(r.Country);
    w.str(r.CommunityCode);
    w.boolean(r.AllowAllMessages);
    w.boolean(r.ReceiveNews);
    w.u32(uint32_t(e.members));
    for (size_t i = 0; i < e.members; ++i) {
        const Mem& m = r.Members[i];
        w.str(m.FirstName);
        w.str(m.LastName);
        w.i32(m.Rating);
    }
    w.boolean(r.UseProxy);
    w.str(r.ProxyHost);
    w.str(r.ProxyUser);
    w.str(r.ProxyPassword);
    w.i32(r.ProxyPort);
    w.str(r.MessageText);
    w.dbl(0.0); // reserved
    w.dbl(r.LastCrash);
    w.dbl(r.LastTickTime);
    w.boolean(r.Topmost);
    // The 22 options in a fixed order; decodeConfigPlain lists them in the same order.
    for (bool b : {r.Aggressive,        r.OptimizeMemory,        r.DisableShutdown,  r.ZapStart,
                   r.CleanScreensaver,  r.AutorunVelmaris,       r.HeapOptimization, r.EnableLog,
                   r.ShowProcessIcon,   r.AutoKillNotResponding, r.DetailedLog,      r.FloatInfo,
                   r.AutoCloseSettings, r.AutoUseDefaults,       r.QuietConfirm,     r.AlikeTiming,
                   r.PauseNew,          r.HumaneKiller,          r.DisableSound,     r.FastLogOff,
                   r.ExactRespond,      r.AutoSaveDefaults})
        w.boolean(b);
    for (const HotKeyRow& h : r.HotKeys)
        writeHotKey(w, h);
    w.i32(0); // reserved
    w.i32(r.FloatInfoLeft);
    w.i32(r.FloatInfoTop);
    w.ext(r.SavedMemTotal);
    w.ext(r.PriorityChangesTotal);
    // The crash count goes out as an extended value; the reader truncates it back and checks its
    // range.
    w.ext(static_cast<long double>(r.CrashCount));
    w.ext(r.CpuTotalAll);
    w.ext(r.CpuTotalAllIdle);
    w.ext(r.CpuTotalKernel);
    w.ext(r.CpuTotalUser);
    w.dbl(r.TotalRunSpan);
    w.str(r.LangName);
    w.i32(r.TrayIconMode);
    for (const auto& row : r.UsageMap)
        for (int32_t v : row)
            w.i32(v);
    for (int32_t v : r.ProcessListWidths)
        w.i32(v);
    for (int32_t v : r.RulesListWidths)
        w.i32(v);
    for (int32_t v : r.MembersListWidths)
        w.i32(v);
    w.i32(int32_t(e.selected.size()));
    for (int32_t v : e.selected)
        w.i32(v);
    return w.take();
}

// Reads only the first 4 bytes; nullopt when the record is shorter.
std::optional<int32_t> configRecordVersion(std::string_view plain) {
    Reader in(plain);
    int32_t version;
    if (!in.i32(version, "the version"))
        return std::nullopt;
    return version;
}

// Parses into a local record, so out changes only on success; on failure why, when given, receives
// the first reason recorded.
bool decodeConfigPlain(std::string_view bytes, ConfigRecord& out, std::string* why) {
    Reader in(bytes);
    ConfigRecord r;
    const auto done = [&](bool ok) {
        if (!ok) {
            if (why)
                *why = in.why();
            return false;
        }
        out = std::move(r);
        return true;
    };

    int32_t version;
    if (!in.i32(version, "the version"))
        return done(false);
    // Only the current version is read; any other fails, with no conversion.
    if (version != kConfigVersion)
        return done(in.fail("version " + std::to_string(version)));

    int32_t ruleCount;
    if (!in.i32(ruleCount, "the rule count"))
        return done(false);
    // A negative count shows in the message as its unsigned value, e.g. -1 as 4294967295.
    if (ruleCount < 0 || uint32_t(ruleCount) > kMaxCountedRules)
        return done(in.fail("rule count " + std::to_string(uint32_t(ruleCount)) + " above " +
                            std::to_string(kMaxCountedRules)));
    // Every rule takes at least 66 bytes, so a count the remaining bytes cannot hold is refused
    // before the vector is resized: 1000 rules with 5000 bytes left need 66000 and fail.
    if (size_t(ruleCount) * kRuleBytes > in.remaining())
        return done(in.fail(std::to_string(ruleCount) + " rules cannot fit in the record"));
    r.Rules.resize(size_t(ruleCount));
    for (proc& p : r.Rules)
        if (!readRule(in, p))
            return done(false);

    for (bool& b : r.WelcomeShown)
        if (!in.boolean(b, "the welcome flags"))
            return done(false);
    if (!(in.i32(r.AdaptiveTiming, "the adaptive timing") &&
          in.i32(r.LogMaxLines, "the log line limit") && in.str(r.FirstName, "the first name") &&
          in.str(r.LastName, "the last name") && in.str(r.Email, "the e-mail address") &&
          in.i32(r.Gender, "the gender") && in.i32(r.Country, "the country") &&
          in.str(r.CommunityCode, "the community code") &&
          in.boolean(r.AllowAllMessages, "the message option") &&
          in.boolean(r.ReceiveNews, "the news option")))
        return done(false);

    uint32_t memberCount;
    if (!in.u32(memberCount, "the member count"))
        return done(false);
    if (memberCount > kMemListCapacity)
        return done(in.fail("member count " + std::to_string(memberCount) + " above " +
                            std::to_string(kMemListCapacity)));
    // The same check with 12 bytes per member.
    if (size_t(memberCount) * kMemberBytes > in.remaining())
        return done(in.fail(std::to_string(memberCount) + " members cannot fit in the record"));
    r.Members.resize(memberCount);
    for (Mem& m : r.Members)
        if (!(in.str(m.FirstName, "a member's first name") &&
              in.str(m.LastName, "a member's last name") && in.i32(m.Rating, "a member's rating")))
            return done(false);

    // Read and dropped; the writer always puts 0.0 there.
    double reservedTime;
    if (!(in.boolean(r.UseProxy, "the proxy option") && in.str(r.ProxyHost, "the proxy host") &&
          in.str(r.ProxyUser, "the proxy user") && in.str(r.ProxyPassword, "the proxy password") &&
          in.i32(r.ProxyPort, "the proxy port") && in.str(r.MessageText, "the message text") &&
          in.dbl(reservedTime, "a reserved field") && in.dbl(r.LastCrash, "the last crash") &&
          in.dbl(r.LastTickTime, "the last tick") && in.boolean(r.Topmost, "the options")))
        return done(false);
    for (bool* b :
         {&r.Aggressive,        &r.OptimizeMemory,        &r.DisableShutdown,  &r.ZapStart,
          &r.CleanScreensaver,  &r.AutorunVelmaris,       &r.HeapOptimization, &r.EnableLog,
          &r.ShowProcessIcon,   &r.AutoKillNotResponding, &r.DetailedLog,      &r.FloatInfo,
          &r.AutoCloseSettings, &r.AutoUseDefaults,       &r.QuietConfirm,     &r.AlikeTiming,
          &r.PauseNew,          &r.HumaneKiller,          &r.DisableSound,     &r.FastLogOff,
          &r.ExactRespond,      &r.AutoSaveDefaults})
        if (!in.boolean(*b, "the options"))
            return done(false);
    for (HotKeyRow& h : r.HotKeys)
        if (!readHotKey(in, h))
            return done(false);

    long double crashes;
    if (!(in.skip(4, "a reserved field") && in.i32(r.FloatInfoLeft, "the float window") &&
          in.i32(r.FloatInfoTop, "the float window") && in.ext(r.SavedMemTotal, "the statistics") &&
          in.ext(r.PriorityChangesTotal, "the statistics") && in.ext(crashes, "the statistics") &&
          in.ext(r.CpuTotalAll, "the statistics") && in.ext(r.CpuTotalAllIdle, "the statistics") &&
          in.ext(r.CpuTotalKernel, "the statistics") && in.ext(r.CpuTotalUser, "the statistics") &&
          in.dbl(r.TotalRunSpan, "the statistics") && in.str(r.LangName, "the language") &&
          in.i32(r.TrayIconMode, "the tray icon mode")))
        return done(false);
    // A count kept as an extended value: truncated toward zero, and it must fit.
    if (!(crashes > -1.0L && crashes < 4294967296.0L))
        return done(in.fail("crash count out of range"));
    // The bounds give 0 to 4294967295 after truncation, e.g. 3.9 becomes 3 and -0.5 becomes 0; a
    // NaN fails the comparisons above and is refused.
    r.CrashCount = uint32_t(std::trunc(crashes));

    for (auto& row : r.UsageMap)
        for (int32_t& v : row)
            if (!in.i32(v, "the usage map"))
                return done(false);
    for (int32_t& v : r.ProcessListWidths)
        if (!in.i32(v, "the column widths"))
            return done(false);
    for (int32_t& v : r.RulesListWidths)
        if (!in.i32(v, "the column widths"))
            return done(false);
    for (int32_t& v : r.MembersListWidths)
        if (!in.i32(v, "the column widths"))
            return done(false);

    int32_t selected;
    if (!in.i32(selected, "the selection count"))
        return done(false);
    // The count may not exceed the members read, and each row must name one of them; the same row
    // may appear twice.
    if (selected < 0 || size_t(selected) > r.Members.size())
        return done(in.fail("selection count " + std::to_string(selected) + " with " +
                            std::to_string(r.Members.size()) + " members"));
    r.SelectedMemberRows.resize(size_t(selected));
    for (int32_t& row : r.SelectedMemberRows) {
        if (!in.i32(row, "the selected rows"))
            return done(false);
        if (row < 0 || size_t(row) >= r.Members.size())
            return done(in.fail("selected row " + std::to_string(row) + " is not one of " +
                                std::to_string(r.Members.size()) + " members"));
    }
    if (in.remaining() != 0)
        return done(in.fail(std::to_string(in.remaining()) + " bytes after the last field"));
    return done(true);
}

// Returns 0 below 16 bytes. For 40 bytes, limit is 40 - 0 - 8 = 32, the words at 8, 16 and 24 fold
// into shared, and byte k is the XOR of bytes k to k + 31. For 21 bytes limit is 8, shared stays 0
// and byte k covers bytes k to k + 7.
uint64_t configTrailer(std::string_view encrypted) {
    const auto* p = reinterpret_cast<const uint8_t*>(encrypted.data());
    const size_t length = encrypted.size();
    if (length < 16)
        return 0;
    const size_t limit = length - length % 8 - 8;
    // Byte k of the sum is the XOR of the bytes k .. k + limit - 1: the part
    // from 8 to limit is shared by all eight, and limit is a multiple of 8.
    uint64_t words = 0;
    for (size_t i = 8; i < limit; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        words ^= w;
    }
    uint8_t shared = 0;
    // Folding all eight bytes of the word makes the host's byte order irrelevant.
    for (int b = 0; b < 8; ++b)
        shared ^= uint8_t(words >> (8 * b));
    uint64_t x = 0;
    for (size_t k = 0; k < 8; ++k) {
        const uint8_t byte = xorBytes(p + k, 8 - k) ^ shared ^ xorBytes(p + limit, k);
        x |= uint64_t(byte) << (8 * k);
    }
    return x;
}

// The cipher lives only in the inner block, so its destructor wipes the key schedule before the
// trailer is computed. The trailer is taken over the encrypted bytes and appended low byte first;
// each call builds the key schedule anew.
std::string encryptConfig(std::string plain, std::string_view keyText) {
    const size_t length = plain.size();
    {
        TCipher_Blowfish cipher(keyText);
        cipher.EncodeBuffer(plain.data(), plain.data(), std::ptrdiff_t(length), false);
    }
    const uint64_t trailer = configTrailer(plain);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(trailer >> (8 * i));
    plain.append(b, 8);
    return plain;
}

bool decryptConfig(std::string_view stored, std::string_view keyText, std::string& plain,
                   std::string* why) {
    if (stored.size() < kConfigMinStoredSize) {
        if (why)
            *why = "stored value of " + std::to_string(stored.size()) + " bytes is too short";
        return false;
    }
    const size_t length = stored.size() - 8;
    const auto* t = reinterpret_cast<const uint8_t*>(stored.data() + length);
    uint64_t trailer = 0;
    for (int i = 0; i < 8; ++i)
        trailer |= uint64_t(t[i]) << (8 * i);
    // The trailer depends only on the stored bytes, not on the key text, so a record encrypted
    // under another key passes here and only decodeConfigPlain can reject its plain bytes.
    if (trailer != configTrailer(stored.substr(0, length))) {
        if (why)
            *why = "the trailer does not match the record";
        return false;
    }
    // Decrypts a copy and leaves stored as it is; plain holds the decrypted bytes for the caller
    // to parse.
    plain.assign(stored.data(), length);
    TCipher_Blowfish cipher(keyText);
    cipher.DecodeBuffer(plain.data(), plain.data(), std::ptrdiff_t(length), false);
    return true;
}

// Letters for Game, Unknown, level 0 and the prohibited level, then the level number: a game rule
// at level 0 gives GI0.
std::string ruleText(const proc& rule) {
    std::string text;
    if (rule.Game)
        text += 'G';
    if (rule.Unknown)
        text += 'U';
    if (rule.RuleValue == 0)
        text += 'I';
    if (rule.RuleValue == kRuleProhibited)
        text += 'N';
    return text + std::to_string(rule.RuleValue);
}

// The six cells of a rule's list row; the current run time is 0 because the record does not keep
// it, and the run count is shown unsigned.
std::array<std::string, 6> restoredRuleRow(const proc& rule) {
    return {rule.Name,        ruleText(rule),
            rule.Path,        std::to_string(uint32_t(rule.RunCount)),
            durationToStr(0), durationToStr(rule.TotalRunTime)};
}

// Splits the own path after its last '/', so /opt/app/run gives the name RUN and the folder
// /OPT/APP/ with its slash; a path without '/' has an empty folder. Every rule matching both
// case-insensitively gets kOwnRuleMark, duplicates included.
void markOwnRule(std::vector<proc>& rules, std::string_view ownProgramPath) {
    const size_t cut = ownProgramPath.rfind('/');
    const size_t split = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string name = upper(ownProgramPath.substr(split));
    const std::string folder = upper(ownProgramPath.substr(0, split));
    for (proc& r : rules)
        if (upper(r.Name) == name && upper(r.Path) == folder)
            r.Spreading = kOwnRuleMark;
}
