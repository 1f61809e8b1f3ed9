/*
 * Turns a verify failure into display strings: one offset picks the first differing byte out of
 * both the expected and the read hex group, and the sentence is joined from the fields filled
 * before it.
 */
#include "operations/verify_words.h"

#include "base/hex_text.h"

namespace orvane {

namespace {

// Hex digits as the window and the command line show them: upper case.
std::string Upper_Hex(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

Verify_Failure_Words Describe(const Verify_Failure& failure) {
    Verify_Failure_Words words;
    // With a negative address there is no byte to point at, so every field stays empty, Sentence
    // included.
    if (failure.Address < 0) return words;
    const std::size_t count = failure.Mismatches.size();
    words.Count = count == 1 ? "1 byte differs" : std::to_string(count) + " bytes differ";
    words.First = Word_To_Hex(failure.Address);
    words.Group = Word_To_Hex(failure.Group_Address);
    // Two digits per byte: 0x0013 in the group at 0x0010 gives 2 * 3 = 6, characters 6 and 7.
    const auto at = static_cast<std::size_t>(2 * (failure.Address - failure.Group_Address));
    const auto byte = [at](const std::string& group) {
        // Without the size test, substr could throw or return a single digit.
        return group.size() >= at + 2 ? Upper_Hex(group.substr(at, 2)) : std::string("??");
    };
    words.Expected_Byte = byte(failure.Expected);
    words.Read_Byte = byte(failure.Read);
    words.Sentence = "first mismatch at 0x" + words.First + ": expected " + words.Expected_Byte +
                     ", read " + words.Read_Byte + "; " + words.Count + " in the group at 0x" +
                     words.Group;
    return words;
}

} // namespace orvane
