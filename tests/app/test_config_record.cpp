/*
 * Tests for the versioned binary layout of the configuration record, read from a plain encoding
 * before any encryption. The golden-bytes test and the independent TableReader check each field's
 * place and width without using the program's own reader. The round-trip tests check that
 * decodeConfigPlain restores what encodeConfigPlain wrote, and the damage tests check that any bad
 * record is refused without touching the output. Further tests check the encryption trailer
 * against a naive definition, and the helpers that rebuild rule rows and mark the program's own
 * rule.
 */
#include "app/config_record.h"
#include "app/text_format.h"
#include "monitor/rule_table.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Key text shared by every encrypt and decrypt call here, so a record stored by one test can be
// read back with the same key.
const std::string kKey = "test key text";

// Only the name, folder and level are set; every other rule field keeps its default, so a test
// changes just what it checks.
proc makeRule(std::string name, std::string path, uint32_t level) {
    proc r;
    r.Name = std::move(name);
    r.Path = std::move(path);
    r.RuleValue = level;
    return r;
}

// A small record in which every field has its own value, so that a field
// written in the wrong place shows.
ConfigRecord smallRecord() {
    ConfigRecord c;
    proc a = makeRule("app.exe", "/usr/bin/", 110);
    a.Importance = 40;
    a.Utilization = 31;
    a.Spreading = 2;
    a.ReRun = true;
    a.Zapstart = true;
    a.MemOpt = true;
    a.RunCount = 7;
    a.TotalRunTime = 12.5L;
    a.Game = true;
    a.CRC = 0x80000001u;
    // Not stored.
    a.MemOptCountdown = 3;
    // RunTime and StartThreads are not in the table either; the round-trip test expects them back
    // as 0 whatever is set here.
    a.RunTime = 99;
    a.StartThreads = 5;
    c.Rules.push_back(a);
    // A rule with an empty name still takes its place in the table and must come back with an
    // empty name.
    proc unnamed = makeRule("", "/opt/", 50);
    unnamed.MultiProc = true;
    unnamed.Unknown = true;
    c.Rules.push_back(unnamed);

    // Five flags, each written as a 4-byte boolean, 20 bytes in all.
    c.WelcomeShown = {true, false, true, false, false};
    c.AdaptiveTiming = 7;
    c.LogMaxLines = 600;
    c.FirstName = "Ann";
    c.LastName = "Lee";
    c.Email = "ann@example.org";
    c.Gender = 1;
    c.Country = 44;
    c.CommunityCode = "C0DE";
    c.AllowAllMessages = true;
    // The empty member with a negative rating and the two-byte letter in "Öst" test empty texts,
    // signed ratings and multi-byte UTF-8. The damage test counts "Öst" as 4 bytes.
    c.Members = {{"Bo", "Ek", 5}, {"", "", -3}, {"Cy", "Öst", 9}};
    c.UseProxy = true;
    c.ProxyHost = "proxy";
    c.ProxyUser = "user";
    c.ProxyPassword = "pw";
    c.ProxyPort = 8080;
    // The CRLF pair must pass through unchanged.
    c.MessageText = "line 1\r\nline 2";
    c.LastCrash = 45000.25;
    c.LastTickTime = 45001.5;
    c.Topmost = true;
    c.OptimizeMemory = true;
    c.AutorunVelmaris = true;
    c.FloatInfo = true;
    c.QuietConfirm = true;
    c.FastLogOff = true;
    c.AutoSaveDefaults = true;
    // The third row uses key index -1 to show that negative indexes are stored as signed values.
    c.HotKeys[0] = {true, false, true, 12, "Ctrl+Shift+F5"};
    c.HotKeys[1] = {false, true, false, 0, ""};
    c.HotKeys[2] = {true, true, true, -1, "Ctrl+Alt+Shift+P"};
    c.FloatInfoLeft = -20;
    c.FloatInfoTop = 300;
    // Large enough to need the extended format; a double would round-trip it too, so this only
    // tests placement.
    c.SavedMemTotal = 1.5e12L;
    c.PriorityChangesTotal = 77;
    c.CrashCount = 3;
    c.CpuTotalAll = 1000.125L;
    c.CpuTotalAllIdle = 2000.25L;
    c.CpuTotalKernel = 300.5L;
    c.CpuTotalUser = 699.625L;
    c.TotalRunSpan = 12.75;
    c.LangName = "Deutsch";
    c.TrayIconMode = 1;
    // Each cell holds d * 1000 + s, so a cell read from the wrong row or slot shows. The map is 8
    // * 320 * 4 = 10240 bytes.
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 320; ++s)
            c.UsageMap[d][s] = d * 1000 + s;
    // 7 + 6 + 3 = 16 widths, 64 bytes, stored right after the usage map.
    c.ProcessListWidths = {40, 120, 50, 50, 50, 200, 80};
    c.RulesListWidths = {100, 40, 200, 50, 90, 90};
    c.MembersListWidths = {100, 100, 60};
    // Both rows must lie below the member count of 3, or the decoder refuses the record.
    c.SelectedMemberRows = {0, 2};
    return c;
}

// Upper-case hex with the high nibble first, in byte order, so the little-endian words in the
// golden strings read as they lie in memory.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Overwrites four bytes in place, lowest byte first. The bytes at at..at+3 must already exist,
// because the string is not grown.
void putI32(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint32_t(v) >> (8 * i));
}

// Reads the record sequentially, as its table lays it out; knows nothing of
// the program's own reader.
struct TableReader {
    // A reference: the reader must not outlive the encoded string it walks.
    const std::string& b;
    size_t pos = 0;

    // Little-endian. b.at throws std::out_of_range past the end, so a short record fails the test
    // instead of reading beyond the buffer.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(b.at(pos + i))) << (8 * i);
        pos += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    bool boolean() { return u32() != 0; }
    // Length-prefixed text. substr stops at the end of the buffer, so a too-long length shows up
    // as a mismatch.
    std::string str() {
        const uint32_t n = u32();
        std::string s = b.substr(pos, n);
        pos += n;
        return s;
    }
    long double ext() {
        // The x87 format is the memory image of long double here.
        long double v = 0;
        // Only 10 of the long double's bytes come from the record. The zero start leaves the rest
        // defined, so equal values compare equal.
        std::memcpy(&v, b.data() + pos, 10);
        pos += 10;
        return v;
    }
    // An 8-byte IEEE double, copied as it lies in the record.
    double dbl() {
        double v;
        std::memcpy(&v, b.data() + pos, 8);
        pos += 8;
        return v;
    }
};

} // namespace

// Pins the exact bytes of a minimal record at the start, at the member list and at the tail. A
// change in field order or width breaks this test even when encode and decode still agree with
// each other.
TEST(ConfigRecordLayout, GoldenBytesOfASmallRecord) {
    ConfigRecord c;
    proc r = makeRule("a.exe", "/b/", 30);
    r.Spreading = 1;
    r.ReRun = true;
    r.RunCount = 2;
    r.TotalRunTime = 12.5L;
    r.Unknown = true;
    r.CRC = 0x80000001u;
    c.Rules.push_back(r);
    c.Members = {{"Al", "Bo", 7}};
    c.CrashCount = 3;
    c.UsageMap[0][0] = 1;
    c.UsageMap[7][319] = -2;
    c.ProcessListWidths[0] = 40;
    c.MembersListWidths[2] = 60;
    c.SelectedMemberRows = {0};

    // Per rule: 9 words (36 bytes), one 10-byte extended value and 3 more words (12 bytes) make
    // 58, plus two 4-byte length prefixes gives 66. Per member: two prefixes and a rating make 12.
    const std::string plain = encodeConfigPlain(c);
    // The fixed part, one rule with 5 + 3 text bytes, one member with 2 + 2,
    // one selected row.
    ASSERT_EQ(plain.size(), 10678u + 66 + 8 + 12 + 4 + 4);

    // The rule body in table order. Booleans take full 4-byte words and TotalRunTime takes 10
    // bytes.
    const std::string head = std::string("03020000")  // version 515
                             + "01000000"             // one rule
                             + "05000000612E657865"   // Name "a.exe"
                             + "030000002F622F"       // Path "/b/"
                             + "1E000000"             // RuleValue 30
                             + "00000000"             // Importance
                             + "00000000"             // Utilization
                             + "01000000"             // Spreading 1
                             + "01000000"             // ReRun
                             + "00000000"             // MultiProc
                             + "00000000"             // Zapstart
                             + "00000000"             // MemOpt
                             + "02000000"             // RunCount
                             + "00000000000000C80240" // TotalRunTime 12.5
                             + "00000000"             // Game
                             + "01000000"             // Unknown
                             + "01000080";            // CRC, top bit set
    // head holds two hex digits per byte, so its byte count is head.size() / 2.
    EXPECT_EQ(hex(plain.substr(0, head.size() / 2)), head);

    // The members follow the rule, the welcome flags and the ten community
    // fields (60 bytes with empty texts).
    const size_t members = 8 + 74 + 60;
    // The offset before this is 8 (version and rule count), then 74 (the 66-byte rule plus 8 text
    // bytes), then 60.
    const std::string member = std::string("01000000") // count
                               + "02000000416C"        // "Al"
                               + "02000000426F"        // "Bo"
                               + "07000000";           // rating
    // 20 bytes: the count (4), "Al" with its prefix (6), "Bo" with its prefix (6) and the rating
    // (4).
    EXPECT_EQ(hex(plain.substr(members, 20)), member);

    // From the end: the selected row, its count, 16 widths, the usage map.
    const size_t end = plain.size();
    // The selection count 1 lies 8 bytes from the end and its single row 0 lies in the last 4
    // bytes.
    EXPECT_EQ(hex(plain.substr(end - 8, 4)), "01000000");
    EXPECT_EQ(hex(plain.substr(end - 4)), "00000000");
    // The first of the 16 widths is ProcessListWidths[0] = 40 (0x28). The last, 4 bytes before the
    // selection count, is MembersListWidths[2] = 60 (0x3C).
    EXPECT_EQ(hex(plain.substr(end - 8 - 64, 4)), "28000000");
    EXPECT_EQ(hex(plain.substr(end - 8 - 4, 4)), "3C000000");
    // The map sits right before the 64 bytes of widths. Its first cell, [0][0], holds 1.
    const size_t map = end - 8 - 64 - 10240;
    EXPECT_EQ(hex(plain.substr(map, 4)), "01000000");
    // The last cell, [7][319], is 10236 bytes in and holds -2 in two's complement.
    EXPECT_EQ(hex(plain.substr(map + 10236, 4)), "FEFFFFFF");
    // Before the map: tray mode, language "", run span, then the four
    // processor totals and the crash count 3.0 as extended values.
    const size_t crashes = map - 4 - 4 - 8 - 40 - 10;
    // Going back from the map: tray mode 4, an empty language prefix 4, run span 8, four 10-byte
    // processor totals 40, then the 10-byte crash count.
    EXPECT_EQ(hex(plain.substr(crashes, 10)), "00000000000000C00040");
}

// Walks the whole record once, in table order, and then requires the position to land exactly on
// the end. A field that is missing, extra or resized therefore fails, even where encode and decode
// agree with each other.
TEST(ConfigRecordLayout, IndependentReaderReadsEveryField) {
    // TableReader::ext copies 10 bytes into a long double, which is right only where long double
    // is the 64-bit-mantissa x87 type.
    static_assert(LDBL_MANT_DIG == 64, "the reader takes long double as the x87 format");
    const ConfigRecord c = smallRecord();
    const std::string plain = encodeConfigPlain(c);
    // The braces bind the reader's reference to plain, which must stay alive for the whole walk.
    TableReader in{plain};

    EXPECT_EQ(in.i32(), 515);
    ASSERT_EQ(in.u32(), c.Rules.size());
    for (const proc& r : c.Rules) {
        EXPECT_EQ(in.str(), r.Name);
        EXPECT_EQ(in.str(), r.Path);
        // RuleValue is unsigned in the rule but read back as a signed word; both hold the same 4
        // bytes.
        EXPECT_EQ(in.i32(), int32_t(r.RuleValue));
        EXPECT_EQ(in.i32(), r.Importance);
        EXPECT_EQ(in.i32(), r.Utilization);
        EXPECT_EQ(in.i32(), r.Spreading);
        EXPECT_EQ(in.boolean(), r.ReRun);
        EXPECT_EQ(in.boolean(), r.MultiProc);
        EXPECT_EQ(in.boolean(), r.Zapstart);
        EXPECT_EQ(in.boolean(), r.MemOpt);
        EXPECT_EQ(in.i32(), r.RunCount);
        EXPECT_EQ(in.ext(), r.TotalRunTime);
        EXPECT_EQ(in.boolean(), r.Game);
        EXPECT_EQ(in.boolean(), r.Unknown);
        EXPECT_EQ(in.u32(), r.CRC);
    }
    for (bool b : c.WelcomeShown)
        EXPECT_EQ(in.boolean(), b);
    EXPECT_EQ(in.i32(), c.AdaptiveTiming);
    EXPECT_EQ(in.i32(), c.LogMaxLines);
    EXPECT_EQ(in.str(), c.FirstName);
    EXPECT_EQ(in.str(), c.LastName);
    EXPECT_EQ(in.str(), c.Email);
    EXPECT_EQ(in.i32(), c.Gender);
    EXPECT_EQ(in.i32(), c.Country);
    EXPECT_EQ(in.str(), c.CommunityCode);
    EXPECT_EQ(in.boolean(), c.AllowAllMessages);
    EXPECT_EQ(in.boolean(), c.ReceiveNews);
    ASSERT_EQ(in.u32(), c.Members.size());
    for (const Mem& m : c.Members) {
        EXPECT_EQ(in.str(), m.FirstName);
        EXPECT_EQ(in.str(), m.LastName);
        EXPECT_EQ(in.i32(), m.Rating);
    }
    EXPECT_EQ(in.boolean(), c.UseProxy);
    EXPECT_EQ(in.str(), c.ProxyHost);
    EXPECT_EQ(in.str(), c.ProxyUser);
    EXPECT_EQ(in.str(), c.ProxyPassword);
    EXPECT_EQ(in.i32(), c.ProxyPort);
    EXPECT_EQ(in.str(), c.MessageText);
    // This double is not a ConfigRecord field; the encoder always writes 0.0 here.
    EXPECT_EQ(in.dbl(), 0.0);
    EXPECT_EQ(in.dbl(), c.LastCrash);
    EXPECT_EQ(in.dbl(), c.LastTickTime);
    EXPECT_EQ(in.boolean(), c.Topmost);
    for (bool b : {c.Aggressive, c.OptimizeMemory, c.DisableShutdown, c.ZapStart,
                   c.CleanScreensaver, c.AutorunVelmaris, c.HeapOptimization, c.EnableLog,
                   c.ShowProcessIcon, c.AutoKillNotResponding, c.DetailedLog, c.FloatInfo})
        EXPECT_EQ(in.boolean(), b);
    for (bool b :
         {c.AutoCloseSettings, c.AutoUseDefaults, c.QuietConfirm, c.AlikeTiming, c.PauseNew,
          c.HumaneKiller, c.DisableSound, c.FastLogOff, c.ExactRespond, c.AutoSaveDefaults})
        EXPECT_EQ(in.boolean(), b);
    for (const HotKeyRow& h : c.HotKeys) {
        EXPECT_EQ(in.boolean(), h.Ctrl);
        EXPECT_EQ(in.boolean(), h.Alt);
        EXPECT_EQ(in.boolean(), h.Shift);
        EXPECT_EQ(in.i32(), h.KeyIndex);
        EXPECT_EQ(in.str(), h.Text);
    }
    // Another word with no ConfigRecord field behind it, always written as 0.
    EXPECT_EQ(in.i32(), 0);
    EXPECT_EQ(in.i32(), c.FloatInfoLeft);
    EXPECT_EQ(in.i32(), c.FloatInfoTop);
    EXPECT_EQ(in.ext(), c.SavedMemTotal);
    EXPECT_EQ(in.ext(), c.PriorityChangesTotal);
    // The crash count is an integer in the record but is stored as an extended value; the
    // fixture's 3 comes out as 3.0L.
    EXPECT_EQ(in.ext(), 3.0L);
    EXPECT_EQ(in.ext(), c.CpuTotalAll);
    EXPECT_EQ(in.ext(), c.CpuTotalAllIdle);
    EXPECT_EQ(in.ext(), c.CpuTotalKernel);
    EXPECT_EQ(in.ext(), c.CpuTotalUser);
    EXPECT_EQ(in.dbl(), c.TotalRunSpan);
    EXPECT_EQ(in.str(), c.LangName);
    EXPECT_EQ(in.i32(), c.TrayIconMode);
    // ASSERT rather than EXPECT: after the first wrong cell, the following 2559 reads would add
    // only noise.
    for (const auto& row : c.UsageMap)
        for (int32_t v : row)
            ASSERT_EQ(in.i32(), v);
    for (int32_t v : c.ProcessListWidths)
        EXPECT_EQ(in.i32(), v);
    for (int32_t v : c.RulesListWidths)
        EXPECT_EQ(in.i32(), v);
    for (int32_t v : c.MembersListWidths)
        EXPECT_EQ(in.i32(), v);
    // The selection count is 2, then the rows 0 and 2 from the fixture.
    ASSERT_EQ(in.i32(), 2);
    EXPECT_EQ(in.i32(), 0);
    EXPECT_EQ(in.i32(), 2);
    // Nothing may follow the last selected row.
    EXPECT_EQ(in.pos, plain.size());
}

// Checks that encoding is deterministic, that decoding then encoding gives the same bytes, and
// that fields outside the table are reset on restore.
TEST(ConfigRecordLayout, RoundTripRestoresTheRecordAndEncodesIdentically) {
    const ConfigRecord c = smallRecord();
    const std::string plain = encodeConfigPlain(c);
    // Two encodes of the same record must match byte for byte; the store relies on this to rewrite
    // unchanged settings identically.
    EXPECT_EQ(encodeConfigPlain(c), plain);

    ConfigRecord back;
    std::string why;
    ASSERT_TRUE(decodeConfigPlain(plain, back, &why)) << why;
    // Byte equality after decode proves that every stored field came back, without comparing the
    // fields one by one.
    EXPECT_EQ(encodeConfigPlain(back), plain);

    // Restored rules: countdown 10, this run's time 0, thread count 0.
    ASSERT_EQ(back.Rules.size(), 2u);
    const proc& a = back.Rules[0];
    // The fixture set 3, 99 and 5 for these fields; the decoder gives fresh values of 10, 0 and 0,
    // because they are not stored.
    EXPECT_EQ(a.MemOptCountdown, 10u);
    EXPECT_EQ(a.RunTime, 0.0L);
    EXPECT_EQ(a.StartThreads, 0u);
    EXPECT_EQ(a.CRC, 0x80000001u);
    EXPECT_EQ(a.TotalRunTime, 12.5L);
    EXPECT_TRUE(back.Rules[1].Name.empty());
    EXPECT_TRUE(back.Rules[1].Unknown);
    EXPECT_EQ(back.CrashCount, 3u);
    EXPECT_EQ(back.MessageText, "line 1\r\nline 2");
    EXPECT_EQ(back.Members[2].LastName, "Öst");
    EXPECT_EQ(back.HotKeys[2].Text, "Ctrl+Alt+Shift+P");
    EXPECT_EQ(back.SelectedMemberRows, (std::vector<int32_t>{0, 2}));

    // Encrypted twice: the same bytes, trailer included.
    const std::string stored = encryptConfig(plain, kKey);
    // Encryption keeps the length and appends an 8-byte trailer.
    EXPECT_EQ(stored.size(), plain.size() + 8);
    // Encryption is deterministic for a given key, so saving an unchanged record gives the same
    // stored bytes.
    EXPECT_EQ(encryptConfig(encodeConfigPlain(c), kKey), stored);
    std::string decrypted;
    ASSERT_TRUE(decryptConfig(stored, kKey, decrypted, &why)) << why;
    EXPECT_EQ(decrypted, plain);
}

TEST(ConfigRecordLayout, ReadsWiderStoredValuesAsTheirTableSays) {
    ConfigRecord c;
    c.Rules.push_back(makeRule("x", "/", 1));
    std::string plain = encodeConfigPlain(c);
    // Spreading is the 8-bit field widened: only its low byte counts. A
    // BOOL is true for any value but 0.
    const size_t rule = 8 + 5 + 5;
    // The rule body starts at 8 (version and count) + 5 ("x" with its prefix) + 5 ("/" with its
    // prefix) = 18. RuleValue, Importance and Utilization come first, so +12 is Spreading, +16 is
    // ReRun and +20 is MultiProc.
    putI32(plain, rule + 12, 0x1FF02);
    putI32(plain, rule + 16, 7);
    putI32(plain, rule + 20, -1);
    ConfigRecord back;
    ASSERT_TRUE(decodeConfigPlain(plain, back));
    // 0x1FF02 keeps only its low byte, 0x02, so the value read is 2.
    EXPECT_EQ(back.Rules[0].Spreading, 2);
    EXPECT_TRUE(back.Rules[0].ReRun);
    EXPECT_TRUE(back.Rules[0].MultiProc);
}

// Records filled to the decoder's limits must be accepted. One more entry in any list must not
// reach the bytes.
TEST(ConfigRecordLayout, FullTablesRoundTrip) {
    ConfigRecord c;
    // Every rule is a copy of one long-named rule, so the record is as large as the limits allow.
    c.Rules.resize(kMaxCountedRules, makeRule("program.exe", "/usr/lib/some/folder/", 40));
    c.Members.resize(kMemListCapacity, Mem{"First", "Last", 3});
    for (int32_t i = 0; i < int32_t(kMemListCapacity); ++i)
        c.SelectedMemberRows.push_back(i);
    const std::string plain = encodeConfigPlain(c);
    ConfigRecord back;
    std::string why;
    ASSERT_TRUE(decodeConfigPlain(plain, back, &why)) << why;
    EXPECT_EQ(back.Rules.size(), kMaxCountedRules);
    EXPECT_EQ(back.Members.size(), kMemListCapacity);
    EXPECT_EQ(back.SelectedMemberRows.size(), kMemListCapacity);

    // The writer never stores more than the reader takes.
    c.Rules.push_back(c.Rules.back());
    c.Members.push_back(c.Members.back());
    c.SelectedMemberRows.push_back(5000);
    EXPECT_EQ(encodeConfigPlain(c), plain);
}

namespace {

// Where the member count of a plain record lies, found by walking the table.
size_t memberCountOffset(const std::string& plain) {
    // Skips the 4-byte version and reads the rule count, then steps over the fixed parts and reads
    // only the texts, whose lengths vary.
    TableReader in{plain};
    in.pos = 4;
    const uint32_t rules = in.u32();
    for (uint32_t i = 0; i < rules; ++i) {
        in.str();
        in.str();
        // The per-rule fixed part: 9 words, one extended value and 3 words, 58 bytes in all.
        in.pos += 4 * 9 + 10 + 4 * 3;
    }
    // The five welcome flags, then AdaptiveTiming and LogMaxLines.
    in.pos += 5 * 4 + 8;
    in.str();
    in.str();
    in.str();
    // Gender and Country, between the e-mail and the community code.
    in.pos += 8;
    in.str();
    // AllowAllMessages and ReceiveNews; the member count follows.
    in.pos += 8;
    return in.pos;
}

// A quiet NaN used to damage the crash count, which is stored as an extended value.
long double nan80() {
    return std::numeric_limits<long double>::quiet_NaN();
}

} // namespace

// Each case damages the fixture's bytes in one way. Every case, and every truncation, must fail
// with a non-empty reason and must leave the output record exactly as it was before the call.
TEST(ConfigRecordDamage, EveryDamagedRecordIsRefusedWhole) {
    const ConfigRecord fixture = smallRecord();
    const std::string plain = encodeConfigPlain(fixture);
    // Found by walking the table, because the texts before the members vary in length.
    const size_t members = memberCountOffset(plain);
    const size_t firstMember = members + 4;
    // The fixture selects 2 rows, so the count and rows are the last 12 bytes.
    const size_t selection = plain.size() - 12; // count and two rows
    // Going back from the selection: the widths (64), the map (10240), the tray mode (4), then the
    // language text and its 4-byte prefix.
    const size_t language = selection - 64 - 10240 - 4 - (4 + fixture.LangName.size());
    // Before the language: the run span (8) and the four processor totals (40). The crash count is
    // the 10-byte value before them.
    const size_t crashes = language - 8 - 40 - 10;
    // Three members ("Bo" "Ek", two empty names, "Cy" "Öst"), the proxy
    // flag, host, user, password and port.
    const size_t message = members + 4 + 16 + 12 + 18 + 4 + (4 + 5) + (4 + 4) + (4 + 2) + 4;

    // Each lambda changes a copy, so every case starts from the intact bytes.
    const auto withI32 = [&](size_t at, int32_t v) {
        std::string b = plain;
        putI32(b, at, v);
        return b;
    };
    const auto withExt = [&](size_t at, long double v) {
        std::string b = plain;
        std::memcpy(b.data() + at, &v, 10);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The fixture holds 2 rules and 3 members. "Beyond the present" counts are still in range but
    // run the decoder out of bytes or into the wrong fields. Row 3 is refused because it equals
    // the member count.
    std::vector<Case> cases = {
        {"trailing byte", plain + '\0'},
        {"rule count 39999", withI32(4, 39999)},
        {"rule count negative", withI32(4, int32_t(0x80000000))},
        {"rule count beyond the rules present", withI32(4, 3)},
        {"name length -1", withI32(8, -1)},
        {"name length huge", withI32(8, 0x7FFFFFFF)},
        {"name length past the end", withI32(8, int32_t(plain.size()))},
        {"5001 members", withI32(members, 5001)},
        {"member count 0xFFFFFFFF", withI32(members, -1)},
        {"member count beyond the members present", withI32(members, 4)},
        {"member name length -5", withI32(firstMember, -5)},
        {"message length huge", withI32(message, 0x7FFFFFF0)},
        {"selection count -1", withI32(selection, -1)},
        {"selection count above the members", withI32(selection, 4)},
        {"selection count beyond the rows present", withI32(selection, 3)},
        {"selected row past the members", withI32(selection + 8, 3)},
        {"selected row -1", withI32(selection + 4, -1)},
        {"crash count NaN", withExt(crashes, nan80())},
        {"crash count -1", withExt(crashes, -1.0L)},
        {"crash count 2^32", withExt(crashes, 4294967296.0L)},
    };
    // Sanity of the offsets: the message text and the language are where
    // the cases above expect them.
    ASSERT_EQ(plain.substr(message + 4, fixture.MessageText.size()), fixture.MessageText);
    // Checks that the language offset lands on the language text before any case relies on it.
    ASSERT_EQ(plain.substr(language + 4, fixture.LangName.size()), fixture.LangName);
    // Every proper prefix, from 0 bytes up to one byte short, must fail.
    for (size_t n = 0; n < plain.size(); ++n)
        cases.push_back({"truncated", plain.substr(0, n)});

    // A distinct prior state: a failed decode that wrote anything into out would change its
    // encoding.
    ConfigRecord before;
    before.Rules.push_back(makeRule("kept.exe", "/kept/", 9));
    before.LangName = "unchanged";
    const std::string beforeBytes = encodeConfigPlain(before);
    for (const Case& c : cases) {
        ConfigRecord out = before;
        std::string why;
        // The message also prints the case name and length, so a failing truncation can be told
        // apart from the others.
        EXPECT_FALSE(decodeConfigPlain(c.bytes, out, &why)) << c.what << " " << c.bytes.size();
        EXPECT_FALSE(why.empty()) << c.what;
        // ASSERT stops at the first case that changed the output, since the cases after it would
        // fail for the same cause.
        ASSERT_EQ(encodeConfigPlain(out), beforeBytes) << c.what;
    }
}

// The encryption layer ignores the version. Only decodeConfigPlain refuses it, and the reason
// names the version found.
TEST(ConfigRecordDamage, OtherVersionsAreRefused) {
    for (int32_t version : {514, 516}) {
        std::string plain = encodeConfigPlain(smallRecord());
        // Overwrites the leading version word in place; the rest of the record stays valid.
        putI32(plain, 0, version);
        std::string decrypted;
        // Encrypt, then decrypt: the trailer still matches, so failures below come only from the
        // version.
        ASSERT_TRUE(decryptConfig(encryptConfig(plain, kKey), kKey, decrypted));
        EXPECT_EQ(configRecordVersion(decrypted), version);
        ConfigRecord out;
        std::string why;
        EXPECT_FALSE(decodeConfigPlain(decrypted, out, &why));
        EXPECT_EQ(why, "version " + std::to_string(version));
    }
    // Fewer than 4 bytes hold no version, so no version is returned rather than a value made from
    // a partial word.
    EXPECT_EQ(configRecordVersion("abc"), std::nullopt);
}

// Checks configTrailer against a direct computation at lengths around the 8-byte boundaries.
TEST(ConfigTrailer, MatchesItsDefinition) {
    // Every byte offset below L - (L mod 8) - 8 starts a little-endian word.
    const auto naive = [](const std::string& b) {
        // Signed arithmetic lets the limit go negative for short inputs, so the loop is skipped
        // instead of wrapping around.
        const long length = long(b.size());
        // For L = 17 the limit is 17 - 1 - 8 = 8, so the words start at 0..7 and reach byte 14.
        // For L = 15 and L = 8 the limit is 0.
        const long limit = length - length % 8 - 8;
        uint64_t x = 0;
        for (long i = 0; i < limit; ++i) {
            uint64_t w = 0;
            for (int k = 0; k < 8; ++k)
                w |= uint64_t(uint8_t(b[size_t(i + k)])) << (8 * k);
            x ^= w;
        }
        return x;
    };
    std::string data;
    // Data that varies byte by byte, so overlapping words do not cancel out in the XOR.
    for (int i = 0; i < 1100; ++i)
        data += char(i * 131 + (i >> 3));
    // Sizes 0 and 1 and sizes on, just under and just over multiples of 8, plus two long inputs.
    for (size_t n : {0, 1, 7, 8, 15, 16, 17, 23, 24, 25, 31, 40, 41, 1000, 1099}) {
        const std::string b = data.substr(0, n);
        EXPECT_EQ(configTrailer(b), naive(b)) << n;
    }
    // Length 15 has a limit of 0, so no words are XORed and the trailer is 0. Length 16 has a
    // limit of 8, so eight words are XORed.
    EXPECT_EQ(configTrailer(data.substr(0, 15)), 0u);
    EXPECT_NE(configTrailer(data.substr(0, 16)), 0u);
}

// Flipping one bit anywhere the trailer covers, or in the trailer itself, must fail the decrypt
// with the trailer reason.
TEST(ConfigTrailer, DamagedStoredValuesAreRefused) {
    const std::string stored = encryptConfig(encodeConfigPlain(smallRecord()), kKey);
    // The record part, without its 8-byte trailer.
    const size_t length = stored.size() - 8;
    // The uncovered tail below exists only when the length is not a multiple of 8; the fixture's
    // size is checked to ensure that.
    ASSERT_NE(length % 8, 0u);
    // The trailer covers the record up to its last full block but one byte.
    const size_t covered = length - length % 8 - 1;
    std::string plain;
    // Tests every byte in the first 64 and near the end of the covered range, and every 97th byte
    // in between, to keep the run short.
    for (size_t at = 0; at < stored.size(); at += (at < 64 || at + 80 > covered) ? 1 : 97) {
        // Bytes from covered up to the trailer are not in any XORed word, so flipping them would
        // not be detected.
        if (at >= covered && at < length)
            continue;
        std::string b = stored;
        // 0x10 changes one bit, which changes exactly one byte of one or more XORed words.
        b[at] = char(b[at] ^ 0x10);
        std::string why;
        EXPECT_FALSE(decryptConfig(b, kKey, plain, &why)) << at;
        // The exact reason shows the trailer check failed, and not a later step.
        EXPECT_EQ(why, "the trailer does not match the record") << at;
    }
    // Every stored value shorter than kConfigMinStoredSize is refused.
    for (size_t n = 0; n < kConfigMinStoredSize; ++n)
        EXPECT_FALSE(decryptConfig(stored.substr(0, n), kKey, plain)) << n;
    // A record under another key passes the trailer and fails by its version.
    ASSERT_TRUE(decryptConfig(stored, "another key", plain));
    // With a wrong key the trailer still matches, so the failure shows only in the version of the
    // decrypted bytes.
    EXPECT_NE(configRecordVersion(plain), kConfigVersion);
}

// Rule text is "G" for Game, "U" for Unknown, then "I" for level 0 or "N" for 110, then the level.
// For example, level 110 with Unknown set gives "UN110".
TEST(ConfigRestore, RuleTextsAndRows) {
    const struct {
        uint32_t level;
        bool game, unknown;
        const char* text;
    } cases[] = {
        {30, true, true, "GU30"},    {0, false, false, "I0"},  {110, false, false, "N110"},
        {110, false, true, "UN110"}, {50, true, false, "G50"}, {40, false, false, "40"},
        {0, true, true, "GUI0"},
    };
    for (const auto& c : cases) {
        proc r = makeRule("a", "/", c.level);
        r.Game = c.game;
        r.Unknown = c.unknown;
        EXPECT_EQ(ruleText(r), c.text);
    }

    // The restored row lists the name, the rule text, the folder, the run count, this run's time
    // and the total time.
    proc r = makeRule("game.exe", "/games/", 30);
    r.RunCount = -1;
    r.TotalRunTime = 3725;
    const auto row = restoredRuleRow(r);
    EXPECT_EQ(row[0], "game.exe");
    EXPECT_EQ(row[1], "30");
    EXPECT_EQ(row[2], "/games/");
    // A run count of -1 is shown as an unsigned value, 2^32 - 1.
    EXPECT_EQ(row[3], "4294967295");
    // This run's time is not set by makeRule, so it shows as zero.
    EXPECT_EQ(row[4], "00:00:00");
    // 3725 seconds is 1 h 2 min 5 s; the form test expects "01:02:05".
    EXPECT_EQ(row[5], durationToStr(3725));
}

// markOwnRule compares the name and folder with the program path case-insensitively. It sets the
// mark on a match and never clears a mark that was stored.
TEST(ConfigRestore, OwnRuleIsMarkedWhateverWasStored) {
    std::vector<proc> rules = {
        makeRule("VELMARIS", "/Opt/Velmaris/", 50), // ours, other case
        makeRule("Velmaris", "/opt/other/", 50),    // same name, other folder
        makeRule("tool", "/opt/velmaris/", 50),     // same folder, other name
        makeRule("velmaris", "/opt/velmaris/", 50), // ours again
    };
    // A mark stored on a rule that does not match must stay.
    rules[1].Spreading = kOwnRuleMark;
    rules[2].Spreading = 1;
    // The program path splits into the folder "/opt/velmaris/" and the name "Velmaris".
    markOwnRule(rules, "/opt/velmaris/Velmaris");
    EXPECT_EQ(rules[0].Spreading, kOwnRuleMark);
    // Same name in another folder: not a match, but its stored mark is kept.
    EXPECT_EQ(rules[1].Spreading, kOwnRuleMark);
    EXPECT_EQ(rules[2].Spreading, 1);
    EXPECT_EQ(rules[3].Spreading, kOwnRuleMark);
}
