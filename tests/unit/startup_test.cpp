// Start-up and shut-down against a scripted board.
#include "base/config_file.h"
#include "operations/chip_select.h"
#include "operations/settings.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// GoogleTest builds a new fixture for each test, so no settings file carries over from one test to
// the next.
class Start_Up_Test : public ::testing::Test {
  protected:
    void Write(const std::string& path, const std::string& text) {
        orvane::testing::Write_Text(path, text);
    }
    std::string Read(const std::string& path) { return orvane::testing::Read_Text(path); }
    // Gives a full file of 15 lines: the heading, port, device, reload on, ten boxes at 0 and the
    // file name. An empty name still leaves its line end, so the count holds.
    std::string Config_Text(int port, int device, const std::string& file) {
        std::string t = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\n";
        t += "COM PORT =  " + std::to_string(port) + "\r\nDEVICE =  " + std::to_string(device) +
             "\r\n";
        t += "AUTO-RELOAD FILE = 1\r\n";
        for (const char* l :
             {"DETECT ID", "ERASE CHIP", "BLANK CHECK", "PROGRAM CODE", "DETECT ID", "WRITE CONFIG",
              "WRITE LOCK BIT", "LOCK BIT-1", "LOCK BIT-2", "LOCK BIT-3"})
            t += std::string(l) + " =  0\r\n";
        return t + file + "\r\n";
    }
    // The folder must stay declared first: members are initialised in this order, and the two
    // below are built from it.
    orvane::testing::Temp_Folder folder;
    std::filesystem::path dir = folder.Path;
    std::string config = folder.File("config_atmel_51.kov");
};

TEST_F(Start_Up_Test, WithNoSettingsFile) {
    Test_Rig rig(config);
    rig.Answer_Like_A_Board();
    Start_Up(rig.Application);
    EXPECT_EQ(rig.Ui.Device_List.size(), 9u);
    EXPECT_EQ(rig.Ui.Get_Device_Text(), "AT89S2051");
    // 0x7FF is 2047, the last address of the chip's 2 KB of code memory.
    EXPECT_EQ(rig.State().Device_Top, 0x7FF);
    EXPECT_TRUE(rig.Ui.Messages.empty()); // the first start has no settings file
    EXPECT_EQ(rig.Ui.File_Name, "");
    EXPECT_EQ(rig.State().Com_Port, 0);
    EXPECT_TRUE(rig.Port.Written.empty());
    EXPECT_TRUE(rig.State().Code_Buffer[0].Empty()); // no HEX file read
}

TEST_F(Start_Up_Test, SettingsNamingAPortThatExistsConnectAndLoadTheFile) {
    const std::string hex = (dir / "code.hex").string();
    // Four data bytes, 12 34 56 78, at address 0, then the end record. The bytes before the
    // checksum add up to 0x118, and E8 brings the low byte to 0. Code_End is therefore 3, with
    // "78" in the last cell.
    Write(hex, ":0400000012345678E8\r\n:00000001FF\r\n");
    Write(config, Config_Text(2, 5, hex));
    Test_Rig rig(config);
    // No slot is open beforehand, so the slot seen later was opened by Start_Up.
    rig.Port.Open_Slot = 0;
    rig.Answer_Like_A_Board();
    Start_Up(rig.Application);
    EXPECT_TRUE(rig.Ui.Messages.empty()) << rig.Ui.Messages[0];
    EXPECT_EQ(rig.State().Com_Port, 2);
    EXPECT_EQ(rig.Ui.Port_Status, " COM-2");
    EXPECT_EQ(rig.Ui.Activity_Status, "Connect Ready.");
    EXPECT_EQ(rig.Port.Written, (std::vector<std::string>{"90"}));
    EXPECT_EQ(rig.Ui.Get_Device_Text(), "AT89S52");
    EXPECT_EQ(rig.Ui.File_Name, hex);
    EXPECT_EQ(rig.State().Code_End, 3);
    EXPECT_EQ(rig.State().Code_Buffer[3].Text(), "78");
}

TEST_F(Start_Up_Test, APortThatIsGoneIsNotOpened) {
    Write(config, Config_Text(7, 0, ""));
    Test_Rig rig(config);
    rig.Port.Open_Slot = 0;
    // Slot 7 is a valid number but is not present, so it is neither tried nor reported.
    rig.Port.Existing = {1};
    Start_Up(rig.Application);
    EXPECT_EQ(rig.State().Com_Port, 0);
    EXPECT_TRUE(rig.Port.Opened.empty());
    EXPECT_TRUE(rig.Ui.Messages.empty());
}

TEST_F(Start_Up_Test, ShutDownWritesTheSettingsOnce) {
    Test_Rig rig(config);
    Start_Up(rig.Application);
    Shut_Down(rig.Application);
    const std::string first = Read(config);
    // The heading has 42 characters and its line end two, which makes 44.
    EXPECT_EQ(first.substr(0, 44), "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\n");
    // With the file removed, a second write would show up as a new file.
    std::filesystem::remove(config);
    Shut_Down(rig.Application); // the close path after "Exit"
    EXPECT_FALSE(std::filesystem::exists(config));
}

} // namespace
