/*
 * Runs tables of text and expected result through the hex conversions, the two-character code
 * cells and the line splitter. The tables pin down what odd input gives as firmly as what good
 * input gives, since the conversions answer with a number and not with an error. Number to text is
 * checked against exact strings, then turned back through the reading functions, so that the two
 * directions must agree.
 */
#include "base/code_buffer.h"
#include "base/hex_text.h"
#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

struct Text_To_Number {
    std::string Text;
    int Expected;
};

TEST(Hex_Text, Digit_Value) {
    const Text_To_Number cases[] = {
        {"0", 0}, {"9", 9}, {"A", 10}, {"f", 15}, {"F", 15}, {"G", 0}, {"", 0}, {"12", 0}, {" ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex_Digit_Value(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(Hex_Text, To_Byte) {
    // Too short and not hex are told apart: under two characters gives -1, while a wrong digit
    // counts as 0 in its place. So "G1" is 0 * 16 + 1 = 1 and "1G" is 1 * 16 + 0 = 16. Text that
    // may hold other characters needs Is_Hex_Value first.
    const Text_To_Number cases[] = {
        {"a5", 165}, {"A5", 165}, {"00", 0},  {"FF", 255},   {"ff", 255}, {"5", -1},
        {"", -1},    {"G1", 1},   {"1G", 16}, {"7F00", 127}, // characters past two ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex_To_Byte(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(Hex_Text, To_Word) {
    const Text_To_Number cases[] = {
        {"07FF", 2047}, {"ffff", 65535}, {"0000", 0},  {"7FF", -1},
        {"", -1},       {"12345", 4660}, {"0x10", 16}, // 'x' counts as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex_To_Word(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(Hex_Text, Number_To_Text) {
    EXPECT_EQ(Byte_To_Hex(10), "0A");
    EXPECT_EQ(Byte_To_Hex(0), "00");
    EXPECT_EQ(Byte_To_Hex(255), "FF");
    EXPECT_EQ(Word_To_Hex(16), "0010");
    EXPECT_EQ(Word_To_Hex(0), "0000");
    EXPECT_EQ(Word_To_Hex(0x1AB), "01AB");
    EXPECT_EQ(Word_To_Hex(65535), "FFFF");
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(Hex_To_Byte(Byte_To_Hex(v)), v);
    // A step of 7 shares no factor with 16, so each of the four digits still takes all its values
    // in about a seventh of the conversions.
    for (int v = 0; v < 65536; v += 7)
        ASSERT_EQ(Hex_To_Word(Word_To_Hex(v)), v);
}

TEST(Hex_Text, Predicates) {
    EXPECT_TRUE(Is_Hex_Value("a5"));
    EXPECT_TRUE(Is_Hex_Value("0F"));
    EXPECT_FALSE(Is_Hex_Value("G1"));
    EXPECT_FALSE(Is_Hex_Value("5"));
    EXPECT_FALSE(Is_Hex_Value(""));
    EXPECT_TRUE(Same_Hex("3a", "3A"));
    EXPECT_TRUE(Same_Hex("DEADbeef", "deadBEEF"));
    EXPECT_FALSE(Same_Hex("3a", "3b"));
    EXPECT_FALSE(Same_Hex("3a", "3a0"));
}

TEST(Code_Buffer, Cells_Start_Empty_And_Keep_Two_Characters) {
    Cell_Buffer cells;
    EXPECT_TRUE(cells[0].Empty());
    EXPECT_TRUE(cells[65535].Empty());
    cells[7].Set("a5x");
    EXPECT_EQ(cells[7].Text(), "a5");
    cells[8].Set("5");
    EXPECT_EQ(cells[8].Text(), "5");
}

TEST(Code_Buffer, Wire_Text_Sends_FF_For_Cells_That_Are_Not_Two_Hex_Digits) {
    const std::pair<std::string, std::string> cases[] = {
        {"a5", "a5"}, {"3C", "3C"}, {"", "FF"}, {"5", "FF"}, {"G1", "FF"}, {" 1", "FF"},
    };
    for (const auto& [text, wire] : cases) {
        Code_Cell cell;
        cell.Set(text);
        EXPECT_EQ(cell.Wire_Text(), wire) << '"' << text << '"';
    }
}

// Files come with any line end; a line never keeps one, and an empty line
// between two ends is a line of its own.
TEST(Text_Lines, Split_At_Every_Kind_Of_Line_End) {
    struct Case {
        std::string Text;
        std::vector<std::string_view> Lines;
    };
    // A CR directly before an LF is one end together with it; otherwise each is an end by itself.
    // So "\r\r\n" is two empty lines, not three.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, // mixed, no end after the last
        {"a\n\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"\r\r\n", {"", ""}},
        {"", {}},
        {"no end", {"no end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split_Lines(c.Text), c.Lines) << '"' << c.Text << '"';
}

} // namespace
} // namespace orvane
