#pragma once
// A small block-cipher framework with one algorithm, Blowfish. The key is
// prepared from a text, every buffer operation starts afresh from the
// encryption of an all-0xFF block, and buffers of any length are chained
// block by block, with a keystream tail for the last 1 to 7 bytes. Stored
// configuration records can only be read back with exactly this scheme.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

class ECipherException : public std::runtime_error {
public:
    ECipherException(int32_t code, const std::string& message)
        : std::runtime_error(message), Code(code) {}
    int32_t Code;
};

// Error numbers of ECipherException.
constexpr int32_t kCipherNotInitialized = 3;

[[noreturn]] void RaiseCipherException(int32_t code, const std::string& message);

class TCipher {
public:
    // Bits of Flags.
    static constexpr int kFlagKeyPrepared = 0;
    static constexpr int kFlagInitialized = 1;

    virtual ~TCipher();
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Block length, key limit and context length of the algorithm; 0, 0, 0 here.
    static void GetContext(int32_t& blockLength, int32_t& keyLimit, int32_t& contextLength);
    static int32_t MaxKeySize();

    int32_t blockLength() const { return BlockLength; }
    int32_t keyLimit() const { return KeyLimit; }
    int32_t contextLength() const { return ContextLength; }
    virtual const char* ClassName() const { return "TCipher"; }

    // Prepares the key from a text: padded with spaces to 32 characters,
    // at most KeyLimit bytes of it used.
    void InitKey(std::string_view keyText, bool lock);
    // Sets up the key schedule from raw bytes.
    virtual void Init(const void* key, int32_t keyLength);

    // Encrypt or decrypt count bytes; source and dest may be the same buffer.
    // Every call starts again from the start vector. A count of 0 or less
    // does nothing.
    void EncodeBuffer(const void* source, void* dest, std::ptrdiff_t count, bool lock);
    void DecodeBuffer(const void* source, void* dest, std::ptrdiff_t count, bool lock);

    void FastReinit();
    virtual void Done();
    // Clears flags 0 and 1 and overwrites the working memory.
    virtual void Protect();

    bool GetFlag(int bit) const { return (Flags >> bit) & 1u; }
    virtual void SetFlag(int bit, bool value);

    void Lock() { Guard.lock(); }
    void Unlock() { Guard.unlock(); }

    // One block, in place.
    virtual void Encode(uint8_t* block);
    virtual void Decode(uint8_t* block);

    // The working buffers, for inspection.
    const uint8_t* initVector() const { return InitVector.get(); }
    const uint8_t* feedback() const { return Feedback.get(); }
    const uint8_t* startFeedback() const { return StartFeedback.get(); }

protected:
    // Allocates the buffers for an algorithm of these sizes. The derived
    // class prepares its key once it is fully constructed.
    TCipher(int32_t blockLength, int32_t keyLimit, int32_t contextLength);

    void InitBegin(int32_t& keyLength);
    virtual void InitEnd();
    // The key schedule, ContextLength bytes, 4-byte aligned.
    uint32_t* contextWords() { return Context.get(); }
    const uint32_t* contextWords() const { return Context.get(); }

    const int32_t KeyLimit;
    const int32_t BlockLength;
    const int32_t ContextLength;

private:
    void checkInitialized() const;

    std::unique_ptr<uint8_t[]> Scratch;
    std::unique_ptr<uint8_t[]> InitVector;
    std::unique_ptr<uint8_t[]> Feedback;
    std::unique_ptr<uint8_t[]> StartFeedback;
    std::unique_ptr<uint32_t[]> Context;
    uint32_t Flags = 0;
    std::recursive_mutex Guard;
};

class TCipher_Blowfish final : public TCipher {
public:
    explicit TCipher_Blowfish(std::string_view keyText);

    static void GetContext(int32_t& blockLength, int32_t& keyLimit, int32_t& contextLength);
    static int32_t MaxKeySize();
    const char* ClassName() const override { return "TCipher_Blowfish"; }

    void Init(const void* key, int32_t keyLength) override;
    void Encode(uint8_t* block) override;
    void Decode(uint8_t* block) override;

private:
    void encryptWords(uint32_t& left, uint32_t& right) const;
};
