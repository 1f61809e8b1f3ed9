// The port settings text both serial ports read, and the COM port names the
// Windows port opens by (plain text, so they are tried on every system).

#include "qtport/com_ports.h"
#include "qtport/line_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::testing {
namespace {

// Parses into one Line_Settings twice, then gives a fresh one to each text that must be refused.
TEST(Line_Settings_Text, Reads_The_Four_Fields_And_Refuses_The_Rest) {
    Line_Settings line;
    ASSERT_TRUE(Parse_Line_Settings("38400,N,8,1", line));
    EXPECT_EQ(line.Baud, 38400);
    EXPECT_EQ(line.Parity_Bit, Line_Settings::Parity::None);
    EXPECT_EQ(line.Data_Bits, 8);
    EXPECT_EQ(line.Stop, Line_Settings::Stop_Bits::One);
    // Spaces around a field and a lower-case parity letter are accepted. All four values differ
    // from the first parse, so a field left unwritten would show its old value.
    ASSERT_TRUE(Parse_Line_Settings(" 9600 , e , 7 , 1.5 ", line));
    EXPECT_EQ(line.Baud, 9600);
    EXPECT_EQ(line.Parity_Bit, Line_Settings::Parity::Even);
    EXPECT_EQ(line.Data_Bits, 7);
    EXPECT_EQ(line.Stop, Line_Settings::Stop_Bits::One_And_Half);

    // Wrong field counts come first, then texts with one bad field each; 4 and 9 data bits are
    // both refused.
    for (const char* bad : {"", "38400", "38400,N,8", "38400,N,8,1,1", "0,N,8,1", "-5,N,8,1",
                            "38400x,N,8,1", "38400,X,8,1", "38400,NN,8,1", "38400,N,9,1",
                            "38400,N,4,1", "38400,N,8,3", "38400,,8,1"}) {
        Line_Settings kept;
        // 1234 appears in none of the texts: were the baud stored before the stop bits were
        // checked, "38400,N,8,3" would leave 38400 here.
        kept.Baud = 1234;
        EXPECT_FALSE(Parse_Line_Settings(bad, kept)) << bad;
        EXPECT_EQ(kept.Baud, 1234) << bad << ": a refused text changed the settings";
    }
}

TEST(Com_Port_Names, Slot_Name_And_Device_Path) {
    EXPECT_EQ(com_ports::Slot_Port(3), "COM3");
    struct Case {
        const char* Given;
        // 0 when the text gives no usable number, as for COM0, COM07 and LPT1.
        int Number;
        const char* Name;
        const char* Path;
    };
    // Name and path are still built when the number is 0: COM07 keeps its zero and gets the
    // prefix. A prefix already given is not doubled.
    const Case cases[] = {
        {"COM7", 7, "COM7", "\\\\.\\COM7"},         {"com7", 7, "COM7", "\\\\.\\COM7"},
        {"COM12", 12, "COM12", "\\\\.\\COM12"},     {"\\\\.\\COM12", 12, "COM12", "\\\\.\\COM12"},
        {"COM256", 256, "COM256", "\\\\.\\COM256"}, {"COM0", 0, "COM0", "\\\\.\\COM0"},
        {"COM07", 0, "COM07", "\\\\.\\COM07"},      {"COM", 0, "COM", "\\\\.\\COM"},
        {"COMX", 0, "COMX", "\\\\.\\COMX"},         {"LPT1", 0, "LPT1", "\\\\.\\LPT1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com_ports::Port_Number(c.Given), c.Number) << c.Given;
        EXPECT_EQ(com_ports::Port_Name(c.Given), c.Name) << c.Given;
        EXPECT_EQ(com_ports::Device_Path(c.Given), c.Path) << c.Given;
    }
}

} // namespace
} // namespace orvane::testing
