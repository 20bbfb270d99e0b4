/*
 * Implements the cipher framework and its Blowfish algorithm. InitKey calls the virtual Init,
 * which rebuilds the key schedule in Context; InitEnd then encrypts the 0xFF block that Protect
 * leaves in InitVector, and InitKey keeps the result in StartFeedback. Every EncodeBuffer or
 * DecodeBuffer copies StartFeedback back into Feedback before chaining its blocks, so calls do not
 * depend on each other. Flags, the working buffers and the recursive mutex are shared by all these
 * methods, and buffer calls throw until a key has been prepared.
 */
#include "app/cipher.h"

#include "app/blowfish_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Fills memory so that the compiler cannot drop the stores, also right
// before the memory is freed.
void fillMemory(void* p, int value, size_t n) {
    // Zero bytes return before memset, which must not be given a null pointer, as an empty
    // vector's data() may be.
    if (n == 0)
        return;
    std::memset(p, value, n);
    // The empty asm takes p as an input and clobbers memory, so the compiler must assume the bytes
    // are read and cannot drop the memset as a dead store.
    asm volatile("" : : "r"(p) : "memory");
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

inline uint32_t loadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void storeBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Blowfish's key schedule: S-boxes 0 to 3, then the P-array.
constexpr int kSWords = 4 * 256;
constexpr int kPWords = 18;
// 4 * (1024 + 18) = 4168 bytes; the constructor rounds this up to whole 32-bit words for Context.
constexpr int32_t kBlowfishContext = (kSWords + kPWords) * 4;

// Blowfish's round function: the four bytes of x, high byte first, index S-boxes 0 to 3, combined
// as ((S0 + S1) xor S2) + S3, with additions wrapping modulo 2^32.
inline uint32_t feistel(const uint32_t* s, uint32_t x) {
    return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) +
           s[768 + (x & 0xFF)];
}

} // namespace

void RaiseCipherException(int32_t code, const std::string& message) {
    throw ECipherException(code, message);
}

// --- TCipher ---------------------------------------------------------------

TCipher::TCipher(int32_t blockLength, int32_t keyLimit, int32_t contextLength)
    : KeyLimit(keyLimit), BlockLength(blockLength), ContextLength(contextLength),
      Scratch(new uint8_t[size_t(blockLength)]()), InitVector(new uint8_t[size_t(blockLength)]()),
      Feedback(new uint8_t[size_t(blockLength)]()),
      StartFeedback(new uint8_t[size_t(blockLength)]()),
      Context(new uint32_t[size_t(contextLength + 3) / 4]()) {}

TCipher::~TCipher() {
    // Protect is virtual, but the derived part is gone by now: wipe here
    // directly, StartFeedback included.
    TCipher::Protect();
    fillMemory(StartFeedback.get(), 0, size_t(BlockLength));
}

void TCipher::GetContext(int32_t& blockLength, int32_t& keyLimit, int32_t& contextLength) {
    blockLength = 0;
    keyLimit = 0;
    contextLength = 0;
}

// Static, so it reads TCipher::GetContext and gives 0; TCipher_Blowfish hides it with a copy that
// gives 56.
int32_t TCipher::MaxKeySize() {
    int32_t block, limit, context;
    GetContext(block, limit, context);
    return limit;
}

void TCipher::SetFlag(int bit, bool value) {
    if (value)
        Flags |= 1u << bit;
    else
        Flags &= ~(1u << bit);
}

void TCipher::Init(const void*, int32_t) {}
void TCipher::Encode(uint8_t*) {}
void TCipher::Decode(uint8_t*) {}

// Wipes the old schedule before a new one is built and clamps the length into 0..KeyLimit, so 70
// becomes 56 for Blowfish.
void TCipher::InitBegin(int32_t& keyLength) {
    SetFlag(kFlagInitialized, false);
    Protect();
    keyLength = std::clamp(keyLength, 0, KeyLimit);
}

// After Protect, InitVector holds 0xFF bytes, so this stores their encryption under the new key in
// InitVector and Feedback.
void TCipher::InitEnd() {
    Encode(InitVector.get());
    std::memcpy(Feedback.get(), InitVector.get(), size_t(BlockLength));
    SetFlag(kFlagInitialized, true);
}

// Example: a 3-character text becomes 3 bytes plus 29 spaces and Init gets all 32; a 70-character
// text stays 70 bytes, of which Init gets the first 56.
void TCipher::InitKey(std::string_view keyText, bool lock) {
    std::vector<uint8_t> copy(keyText.begin(), keyText.end());
    if (copy.size() < 32)
        copy.resize(32, ' ');
    const int32_t n = int32_t(std::min<size_t>(copy.size(), size_t(std::max(KeyLimit, 0))));

    std::unique_lock<std::recursive_mutex> guard(Guard, std::defer_lock);
    if (lock)
        guard.lock();
    // Zeroes the key copy on every exit from here, also when Init or EncodeBuffer throws.
    struct WipeCopy {
        std::vector<uint8_t>& v;
        ~WipeCopy() { fillMemory(v.data(), 0, v.size()); }
    } wipe{copy};

    Protect();
    Init(copy.data(), n);
    // Only overwrites the copy of the key text; the result is not used.
    EncodeBuffer(copy.data(), copy.data(), std::ptrdiff_t(copy.size()), false);
    // Done resets Feedback to InitVector, undoing what EncodeBuffer chained, so StartFeedback
    // receives the encryption of the 0xFF block.
    Done();
    std::memcpy(StartFeedback.get(), Feedback.get(), size_t(BlockLength));
    SetFlag(kFlagKeyPrepared, true);
}

void TCipher::checkInitialized() const {
    if (!GetFlag(kFlagInitialized)) {
        std::string text = ClassName();
        text += " is not initialized call Init() or InitKey() before.";
        RaiseCipherException(kCipherNotInitialized, text);
    }
}

// FastReinit runs before the count test, so even an empty call resets Feedback. Example with 20
// bytes: two 8-byte blocks go through the chained loop and the last 4 take the keystream tail. In
// place works because each source block is read before its destination is written.
void TCipher::EncodeBuffer(const void* source, void* dest, std::ptrdiff_t count, bool lock) {
    checkInitialized();
    std::unique_lock<std::recursive_mutex> guard(Guard, std::defer_lock);
    if (lock)
        guard.lock();
    FastReinit();
    if (count <= 0)
        return;
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(dest);
    uint8_t* f = Feedback.get();
    // Only 8-byte blocks use the chained loop; XOR on native-order words equals XOR of the bytes,
    // so host byte order does not matter.
    if (BlockLength == 8) {
        // Y = E(P xor F); F := Y xor F.
        uint64_t fb = load64(f);
        for (; count >= 8; count -= 8, src += 8, dst += 8) {
            store64(dst, load64(src) ^ fb);
            Encode(dst);
            fb ^= load64(dst);
        }
        store64(f, fb);
    }
    if (count > 0 && count < BlockLength) {
        // The tail: a keystream block K = E(F); F := K xor F.
        uint8_t* k = Scratch.get();
        std::memcpy(k, f, size_t(BlockLength));
        Encode(k);
        for (std::ptrdiff_t i = 0; i < count; ++i)
            dst[i] = src[i] ^ k[i];
        for (int32_t i = 0; i < BlockLength; ++i)
            f[i] ^= k[i];
    }
}

void TCipher::DecodeBuffer(const void* source, void* dest, std::ptrdiff_t count, bool lock) {
    checkInitialized();
    std::unique_lock<std::recursive_mutex> guard(Guard, std::defer_lock);
    if (lock)
        guard.lock();
    FastReinit();
    if (count <= 0)
        return;
    auto* dst = static_cast<uint8_t*>(dest);
    if (source != dest)
        std::memmove(dst, source, size_t(count));
    uint8_t* f = Feedback.get();
    if (BlockLength == 8) {
        // P = D(Y) xor F; F := Y xor F.
        uint64_t fb = load64(f);
        for (; count >= 8; count -= 8, dst += 8) {
            // t is the next feedback, taken before Decode overwrites the ciphertext; it equals the
            // encoder's fb xor Y.
            const uint64_t t = load64(dst) ^ fb;
            Decode(dst);
            store64(dst, load64(dst) ^ fb);
            fb = t;
        }
        store64(f, fb);
    }
    if (count > 0 && count < BlockLength) {
        uint8_t* k = Scratch.get();
        std::memcpy(k, f, size_t(BlockLength));
        // The tail uses Encode, not Decode: the same keystream as on encryption, so the XOR undoes
        // it and Feedback ends as the encoder's did.
        Encode(k);
        for (std::ptrdiff_t i = 0; i < count; ++i)
            dst[i] ^= k[i];
        for (int32_t i = 0; i < BlockLength; ++i)
            f[i] ^= k[i];
    }
}

void TCipher::FastReinit() {
    std::memcpy(Feedback.get(), StartFeedback.get(), size_t(BlockLength));
}

void TCipher::Done() {
    if (std::memcmp(Feedback.get(), InitVector.get(), size_t(BlockLength)) != 0) {
        std::memcpy(Scratch.get(), Feedback.get(), size_t(BlockLength));
        std::memcpy(Feedback.get(), InitVector.get(), size_t(BlockLength));
    }
}

// StartFeedback is left as it is, so it lasts until the next InitKey or the destructor. The final
// 0xFF in InitVector is the block InitEnd encrypts.
void TCipher::Protect() {
    SetFlag(kFlagKeyPrepared, false);
    SetFlag(kFlagInitialized, false);
    const size_t block = size_t(BlockLength);
    const size_t context = size_t(ContextLength);
    for (int pattern : {0xAA, 0x55}) {
        fillMemory(InitVector.get(), pattern, block);
        fillMemory(Feedback.get(), pattern, block);
        fillMemory(Scratch.get(), pattern, block);
        fillMemory(Context.get(), pattern, context);
    }
    fillMemory(InitVector.get(), 0xFF, block);
    fillMemory(Feedback.get(), 0xFF, block);
    fillMemory(Scratch.get(), 0x00, block);
    fillMemory(Context.get(), 0x00, context);
}

// --- TCipher_Blowfish ------------------------------------------------------

TCipher_Blowfish::TCipher_Blowfish(std::string_view keyText) : TCipher(8, 56, kBlowfishContext) {
    // The derived object exists by now, so the virtual calls inside InitKey reach Blowfish's
    // overrides; no lock is taken.
    InitKey(keyText, false);
}

void TCipher_Blowfish::GetContext(int32_t& blockLength, int32_t& keyLimit, int32_t& contextLength) {
    blockLength = 8;
    keyLimit = 56;
    contextLength = kBlowfishContext;
}

int32_t TCipher_Blowfish::MaxKeySize() {
    int32_t block, limit, context;
    GetContext(block, limit, context);
    return limit;
}

// Sixteen rounds as eight pairs over P[1]..P[16]; P[0] enters before the first round and P[17]
// after the last, with the halves swapped on output.
void TCipher_Blowfish::encryptWords(uint32_t& left, uint32_t& right) const {
    const uint32_t* s = contextWords();
    const uint32_t* p = s + kSWords;
    uint32_t l = left ^ p[0];
    uint32_t r = right;
    for (int i = 1; i <= 15; i += 2) {
        r ^= feistel(s, l) ^ p[i];
        l ^= feistel(s, r) ^ p[i + 1];
    }
    left = r ^ p[17];
    right = l;
}

void TCipher_Blowfish::Encode(uint8_t* block) {
    uint32_t l = loadBE32(block);
    uint32_t r = loadBE32(block + 4);
    encryptWords(l, r);
    storeBE32(block, l);
    storeBE32(block + 4, r);
}

// The rounds of encryptWords in reverse: P[17] first, P[16] down to P[1], P[0] last.
void TCipher_Blowfish::Decode(uint8_t* block) {
    const uint32_t* s = contextWords();
    const uint32_t* p = s + kSWords;
    uint32_t l = loadBE32(block) ^ p[17];
    uint32_t r = loadBE32(block + 4);
    for (int i = 16; i >= 2; i -= 2) {
        r ^= feistel(s, l) ^ p[i];
        l ^= feistel(s, r) ^ p[i - 1];
    }
    storeBE32(block, r ^ p[0]);
    storeBE32(block + 4, l);
}

void TCipher_Blowfish::Init(const void* key, int32_t keyLength) {
    InitBegin(keyLength);
    uint32_t* s = contextWords();
    uint32_t* p = s + kSWords;
    std::memcpy(s, kBlowfishInitS, sizeof kBlowfishInitS);
    std::memcpy(p, kBlowfishInitP, sizeof kBlowfishInitP);
    // Key bytes taken cyclically as big-endian words. Without key bytes the
    // published tables stay as they are.
    const auto* k = static_cast<const uint8_t*>(key);
    // Example with 3 key bytes b0 b1 b2: the first word is b0 b1 b2 b0, the second b1 b2 b0 b1,
    // and so on for all 18 P entries.
    if (keyLength > 0) {
        int32_t j = 0;
        for (int i = 0; i < kPWords; ++i) {
            uint32_t word = 0;
            for (int b = 0; b < 4; ++b) {
                word = (word << 8) | k[j];
                if (++j == keyLength)
                    j = 0;
            }
            p[i] ^= word;
        }
    }
    // An all-zero block is encrypted again and again, each result replacing the next two entries,
    // P first and then the S-boxes: 9 plus 512 encryptions. Each one reads the entries already
    // replaced, so this order cannot change.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < kPWords; i += 2) {
        encryptWords(l, r);
        p[i] = l;
        p[i + 1] = r;
    }
    for (int i = 0; i < kSWords; i += 2) {
        encryptWords(l, r);
        s[i] = l;
        s[i + 1] = r;
    }
    InitEnd();
}
