// The byte format in which a fuzzer's input tells the fuzzed host how to answer
// each operation, and a writer that produces such inputs (for seed corpora and
// regression cases). Small decisions (answers, counts, lengths, ids) come from
// the end of the input, byte strings from its front, as FuzzedDataProvider
// takes them; a writer therefore keeps two streams and joins them.
#pragma once

#include <FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzhost {

// The status every operation gives once the input is used up, so that no walk
// goes on for ever on answers of zero.
inline constexpr int32_t kExhaustedStatus = 1;

// Nonzero statuses and return values an answer can pick. 14 and 15 are the
// plug-in's own statuses: a host that gives them must not confuse it either.
inline constexpr int32_t kStatuses[8] = {1, 2, 3, 5, 9, 14, 15, -1};
inline constexpr int32_t kResults[4] = {1, 2, -1, static_cast<int32_t>(0x80004005u)};

// How one operation answers. On a success (status 0 and return value 0) the
// host always delivers its outputs; otherwise only when `deliver` is set.
struct Answer {
    int32_t status = 0;
    int32_t result = 0;
    bool deliver = true;
    bool null = false;        // a pointer output is null
    bool wideLength = false;  // a definition length takes 16 bits instead of 8
    bool Succeeded() const { return status == 0 && result == 0; }
    bool Delivers() const { return Succeeded() || deliver; }
};

// The first byte of an answer: bits 0-1 pick a status (3: one of kStatuses by
// the next byte), bits 2-3 a return value (3: one of kResults by the byte after
// that), bit 4 delivery on failure, bit 5 a null pointer, bit 6 a wide length.
class ScriptReader {
  public:
    ScriptReader(const uint8_t* data, size_t size) : provider_(data, size) {}

    bool Exhausted() { return provider_.remaining_bytes() == 0; }

    Answer ReadAnswer() {
        Answer answer;
        if (Exhausted()) {
            answer.status = kExhaustedStatus;
            answer.deliver = false;
            return answer;
        }
        const uint8_t head = Byte();
        if ((head & 0x03) == 0x03) answer.status = kStatuses[Byte() % 8];
        if ((head & 0x0C) == 0x0C) answer.result = kResults[Byte() % 4];
        answer.deliver = (head & 0x10) != 0;
        answer.null = (head & 0x20) != 0;
        answer.wideLength = (head & 0x40) != 0;
        return answer;
    }

    uint8_t Byte() { return provider_.ConsumeIntegral<uint8_t>(); }
    uint16_t Word() { return provider_.ConsumeIntegral<uint16_t>(); }
    uint32_t Number() { return provider_.ConsumeIntegral<uint32_t>(); }
    // Mostly small numbers (child counts, kind codes) with the whole range
    // one escape away: a byte below 0xE0 gives byte % limit, otherwise the
    // next four bytes.
    uint32_t SmallNumber(uint8_t limit) {
        const uint8_t head = Byte();
        return head < 0xE0 ? head % limit : Number();
    }
    // Exactly `count` bytes; what the input lacks is zero.
    void Fill(uint8_t* target, size_t count) {
        const std::vector<uint8_t> bytes = provider_.ConsumeBytes<uint8_t>(count);
        for (size_t i = 0; i < count; ++i) target[i] = i < bytes.size() ? bytes[i] : 0;
    }

  private:
    FuzzedDataProvider provider_;
};

// Writes what a ScriptReader reads back in the same order.
class ScriptWriter {
  public:
    void WriteAnswer(const Answer& answer) {
        uint8_t head = 0;
        const int statusIndex = IndexOf(kStatuses, answer.status);
        const int resultIndex = IndexOf(kResults, answer.result);
        if (answer.status != 0) head |= 0x03;
        if (answer.result != 0) head |= 0x0C;
        if (answer.deliver) head |= 0x10;
        if (answer.null) head |= 0x20;
        if (answer.wideLength) head |= 0x40;
        Byte(head);
        if (answer.status != 0) Byte(static_cast<uint8_t>(statusIndex));
        if (answer.result != 0) Byte(static_cast<uint8_t>(resultIndex));
    }
    void Byte(uint8_t value) { back_.push_back(value); }
    // ConsumeIntegral takes the high byte first.
    void Word(uint16_t value) {
        Byte(static_cast<uint8_t>(value >> 8));
        Byte(static_cast<uint8_t>(value));
    }
    void Number(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(value >> shift));
    }
    void SmallNumber(uint32_t value, uint8_t limit) {
        if (value < limit) {
            Byte(static_cast<uint8_t>(value));
        } else {
            Byte(0xE0);
            Number(value);
        }
    }
    void Fill(const uint8_t* bytes, size_t count) {
        front_.insert(front_.end(), bytes, bytes + count);
    }

    // The input: the byte strings in order, then the small decisions from the
    // end backwards.
    std::vector<uint8_t> Finish() const {
        std::vector<uint8_t> input = front_;
        input.insert(input.end(), back_.rbegin(), back_.rend());
        return input;
    }

  private:
    template <size_t N>
    static int IndexOf(const int32_t (&table)[N], int32_t value) {
        for (size_t i = 0; i < N; ++i) {
            if (table[i] == value) return static_cast<int>(i);
        }
        // A value outside the table is written as the table's first entry.
        return 0;
    }

    std::vector<uint8_t> front_;
    std::vector<uint8_t> back_;
};

}  // namespace fuzzhost
