/*
 * Tests TCipher_Blowfish: the block function against fixed ECB and variable-key vectors, its
 * initial tables against hex digits of pi computed here, and the buffer mode against a reference
 * encoder written out in the file. Further tests pin down how a text key is prepared, that the
 * start vector is the encrypted all-ones block, and the exception raised after Protect. The
 * helpers turn hex text into bytes and build deterministic buffers, so every case can be repeated
 * exactly.
 */
#include "app/blowfish_tables.h"
#include "app/cipher.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Reads two hex digits at a time, and a trailing odd digit is ignored: "0A1" gives {0x0A}.
std::vector<uint8_t> unhex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Byte i is seed + 37 * i modulo 256: seed 5 gives 5, 42, 79 and so on.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 37);
    return v;
}

// Encodes into a fresh buffer of the same size and leaves the input untouched.
std::vector<uint8_t> encodeBytes(TCipher& c, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size());
    c.EncodeBuffer(in.data(), out.data(), std::ptrdiff_t(in.size()), false);
    return out;
}

} // namespace

// Eric Young's ECB set as published with Blowfish (key, clear, cipher).
TEST(Blowfish, PublishedEcbVectors) {
    const char* vectors[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // One object is re-keyed for every vector, so each case also checks that Init replaces all
    // state left by the previous key.
    TCipher_Blowfish c("");
    for (const auto& v : vectors) {
        const auto key = unhex(v[0]);
        const auto clear = unhex(v[1]);
        const auto cipher = unhex(v[2]);
        // Init takes the raw key bytes, unlike the constructor, whose text key goes through the
        // padding and truncation tested below.
        c.Init(key.data(), int32_t(key.size()));
        auto block = clear;
        c.Encode(block.data());
        EXPECT_EQ(block, cipher) << v[0] << " " << v[1];
        // Decode has to undo Encode in place on the same 8-byte block.
        c.Decode(block.data());
        EXPECT_EQ(block, clear) << v[0] << " " << v[2];
    }
}

// The variable-key set: keys of 1 to 24 bytes over one clear block.
TEST(Blowfish, PublishedVariableKeyVectors) {
    const std::string keyBytes = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
    const char* ciphers[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
        "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
        "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
        "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    const auto clear = unhex("FEDCBA9876543210");
    const auto key = unhex(keyBytes);
    TCipher_Blowfish c("");
    for (int n = 1; n <= 24; ++n) {
        // Case n uses the first n bytes of keyBytes as the key.
        c.Init(key.data(), n);
        auto block = clear;
        c.Encode(block.data());
        EXPECT_EQ(block, unhex(ciphers[n - 1])) << "key length " << n;
        c.Decode(block.data());
        EXPECT_EQ(block, clear) << "key length " << n;
    }
}

// The tables against digits of pi computed here by the BBP formula.
TEST(Blowfish, TablesAreTheHexDigitsOfPi) {
    // The fraction of 16^d * sum 1/(16^k (8k + j)).
    const auto series = [](int j, long d) {
        // Left part of the series: 16^(d-k) mod m is found by square-and-multiply, and only the
        // fraction is kept, so precision does not run out even for a large d.
        long double s = 0;
        for (long k = 0; k <= d; ++k) {
            const long m = 8 * k + j;
            long r = 1, b = 16 % m;
            for (long e = d - k; e > 0; e >>= 1, b = b * b % m)
                if (e & 1)
                    r = r * b % m;
            s += (long double)r / m;
            s -= std::floor(s);
        }
        // The terms with k > d shrink by a factor of 16 each, so twenty of them are more than a
        // 32-bit word needs.
        for (long k = d + 1; k <= d + 20; ++k)
            s += std::pow(16.0L, (long double)(d - k)) / (8 * k + j);
        return s - std::floor(s);
    };
    // Eight hex digits of pi's fraction from digit position d (0-based).
    const auto word = [&](long d) {
        // The BBP combination 4S1 - 2S4 - S5 - S6 gives the fraction of 16^d times pi; floor folds
        // a negative result back into [0, 1).
        long double x = 4 * series(1, d) - 2 * series(4, d) - series(5, d) - series(6, d);
        x -= std::floor(x);
        // Scaling the fraction by 2^32 and truncating gives the next eight hex digits as one
        // 32-bit word.
        return uint32_t(std::floor(std::ldexp(x, 32)));
    };
    EXPECT_EQ(kBlowfishInitP[0], word(0));
    EXPECT_EQ(kBlowfishInitP[17], word(8 * 17));
    // The 18 P words come first and the four 256-word S-boxes follow in order, so S[i][j] starts
    // at digit 8 * (18 + 256 * i + j): S[1][128] is word 402, and S[3][255] is word 18 + 1023.
    EXPECT_EQ(kBlowfishInitS[0][0], word(8 * 18));
    EXPECT_EQ(kBlowfishInitS[1][128], word(8 * (18 + 256 + 128)));
    EXPECT_EQ(kBlowfishInitS[3][255], word(8 * (18 + 1023)));
}

// The buffer mode written out from its definition, one block at a time:
// Y = E(P xor F), F := Y xor F; a tail is P xor E(F). F starts at E(FF..FF).
static std::vector<uint8_t> referenceEncode(TCipher& c, const std::vector<uint8_t>& plain) {
    // The feedback F starts as the encryption of the all-ones block.
    uint8_t f[8];
    std::memset(f, 0xFF, 8);
    c.Encode(f);
    std::vector<uint8_t> out(plain.size());
    size_t i = 0;
    // Only whole 8-byte blocks go through the chained step.
    for (; i + 8 <= plain.size(); i += 8) {
        uint8_t y[8];
        for (int b = 0; b < 8; ++b)
            y[b] = plain[i + b] ^ f[b];
        c.Encode(y);
        for (int b = 0; b < 8; ++b) {
            out[i + b] = y[b];
            // The new feedback is the old F xor Y, not Y alone.
            f[b] ^= y[b];
        }
    }
    uint8_t k[8];
    std::memcpy(k, f, 8);
    // A tail of 1 to 7 bytes is xored with E(F) of the final feedback: 13 bytes give one chained
    // block and a 5-byte tail.
    c.Encode(k);
    for (size_t b = 0; i + b < plain.size(); ++b)
        out[i + b] = plain[i + b] ^ k[b];
    return out;
}

TEST(CipherBuffer, RoundTripsEveryLengthInPlaceAndIntoAnotherBuffer) {
    TCipher_Blowfish c("some key text");
    // Lengths 0 to 17 cover empty input, a tail alone, exactly one block, one block plus a tail,
    // two blocks, and two blocks plus one byte.
    for (size_t n = 0; n <= 17; ++n) {
        const auto plain = pattern(n, uint8_t(n));
        const auto expected = referenceEncode(c, plain);

        std::vector<uint8_t> separate(n);
        c.EncodeBuffer(plain.data(), separate.data(), std::ptrdiff_t(n), false);
        auto inPlace = plain;
        // Equal source and destination pointers check that each input byte is read before its
        // output overwrites it.
        c.EncodeBuffer(inPlace.data(), inPlace.data(), std::ptrdiff_t(n), false);
        EXPECT_EQ(separate, expected) << n;
        EXPECT_EQ(inPlace, expected) << n;
        // Every call starts afresh from the start vector.
        EXPECT_EQ(encodeBytes(c, plain), expected) << n;
        if (n > 0) {
            // A non-empty input must come out changed; an empty one has nothing to compare.
            EXPECT_NE(expected, plain) << n;
        }

        std::vector<uint8_t> back(n);
        // Decoding both the separate and the in-place result must give the plain bytes back.
        c.DecodeBuffer(separate.data(), back.data(), std::ptrdiff_t(n), false);
        EXPECT_EQ(back, plain) << n;
        c.DecodeBuffer(inPlace.data(), inPlace.data(), std::ptrdiff_t(n), false);
        EXPECT_EQ(inPlace, plain) << n;
    }
}

TEST(CipherBuffer, CountOfZeroOrLessTouchesNothing) {
    TCipher_Blowfish c("k");
    // dst is filled with 0x77 so that any write would show.
    std::vector<uint8_t> src = pattern(8, 1), dst(8, 0x77);
    c.EncodeBuffer(src.data(), dst.data(), 0, false);
    // A negative count is refused too, even with the last argument true.
    c.DecodeBuffer(src.data(), dst.data(), -5, true);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0x77));
}

TEST(CipherKey, PreparationPadsToThirtyTwoAndStopsAtFiftySix) {
    const auto plain = pattern(29, 5);
    const auto with = [&](const std::string& key) {
        TCipher_Blowfish c(key);
        return encodeBytes(c, plain);
    };
    const std::string base(56, 'k');
    // Keys shorter than 32 characters are padded with spaces to 32: "abc" plus 29 spaces encrypts
    // the same.
    EXPECT_EQ(with("abc"), with("abc" + std::string(29, ' ')));
    EXPECT_EQ(with(""), with(std::string(32, ' ')));
    // Only the first 56 characters count, so different tails after them make no difference.
    EXPECT_EQ(with(base + "tail one"), with(base + "other"));
    EXPECT_EQ(with(base), with(base + "x"));
    // Each of the bytes in use counts.
    EXPECT_NE(with("abc"), with("abd"));
    EXPECT_NE(with(base), with(base.substr(0, 55) + "j"));
    // 31 'a' characters are padded with one space, so they differ from 32 'a' characters.
    EXPECT_NE(with(std::string(31, 'a')), with(std::string(32, 'a')));
}

TEST(CipherKey, StartVectorIsTheEncryptedAllOnesBlock) {
    const std::string key = "a key text of more than 32 characters, used up to 56 ones";
    TCipher_Blowfish c(key);
    TCipher_Blowfish raw("");
    // The first 56 bytes of the text, keyed raw, are what preparation makes of a key this long.
    raw.Init(key.data(), 56);

    uint8_t f0[8];
    std::memset(f0, 0xFF, 8);
    raw.Encode(f0);
    // Right after construction, both the start feedback and the init vector hold the encrypted
    // all-ones block.
    EXPECT_EQ(0, std::memcmp(c.startFeedback(), f0, 8));
    EXPECT_EQ(0, std::memcmp(c.initVector(), f0, 8));
    EXPECT_TRUE(c.GetFlag(TCipher::kFlagKeyPrepared));
    EXPECT_TRUE(c.GetFlag(TCipher::kFlagInitialized));

    // First block of a buffer: E(P xor F0).
    auto plain = pattern(16, 9);
    uint8_t first[8];
    for (int b = 0; b < 8; ++b)
        first[b] = plain[b] ^ f0[b];
    raw.Encode(first);
    const auto out = encodeBytes(c, plain);
    // Only the first block is compared, since the later ones depend on the feedback after it.
    EXPECT_EQ(0, std::memcmp(out.data(), first, 8));
}

TEST(CipherState, BufferOperationsAfterProtectFail) {
    TCipher_Blowfish c("k");
    c.Protect();
    // Protect clears both the initialized and the key-prepared flags.
    EXPECT_FALSE(c.GetFlag(TCipher::kFlagInitialized));
    EXPECT_FALSE(c.GetFlag(TCipher::kFlagKeyPrepared));
    std::vector<uint8_t> buf = pattern(11, 3);
    const auto before = buf;
    for (bool decode : {false, true}) {
        try {
            if (decode)
                c.DecodeBuffer(buf.data(), buf.data(), 11, true);
            else
                c.EncodeBuffer(buf.data(), buf.data(), 11, true);
            // Reached only when the call did not throw.
            FAIL() << "no error";
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.Code, kCipherNotInitialized);
            EXPECT_STREQ(e.what(),
                         "TCipher_Blowfish is not initialized call Init() or InitKey() before.");
        }
        // The failed call must leave the buffer unchanged.
        EXPECT_EQ(buf, before);
    }
    // The lock was given back: a new key can be prepared with locking.
    c.InitKey("k", true);
    EXPECT_NO_THROW(c.EncodeBuffer(buf.data(), buf.data(), 11, true));
}
