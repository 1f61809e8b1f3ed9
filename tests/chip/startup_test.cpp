// Start-up and shut-down with the real serial port: the settings file of the
// last run reopens the board's port and asks the board who it is; shut-down
// writes the file once.

#include "chip_rig.h"

#include "base/catalogue.h"
#include "base/config_file.h"
#include "operations/chip_select.h"
#include "operations/settings.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvane::testing {
namespace {

// The 15 lines; `boxes` holds the ten box values in file order.
std::string Config_Text(int com, int device, bool reload, const std::string& boxes,
                        const std::string& file) {
    const char* labels[] = {
        "DETECT ID = ",  "ERASE CHIP = ",   "BLANK CHECK = ",    "PROGRAM CODE = ",
        "DETECT ID = ",  "WRITE CONFIG = ", "WRITE LOCK BIT = ", "LOCK BIT-1 = ",
        "LOCK BIT-2 = ", "LOCK BIT-3 = "};
    std::string text = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\n";
    text += "COM PORT =  " + std::to_string(com) + "\r\n";
    text += "DEVICE =  " + std::to_string(device) + "\r\n";
    text += reload ? "AUTO-RELOAD FILE = 1\r\n" : "AUTO-RELOAD FILE = 0\r\n";
    for (std::size_t i = 0; i < 10; ++i)
        text += labels[i] + std::string(" ") + boxes.at(i) + "\r\n";
    return text + file + "\r\n";
}

TEST(Start_Up, WithNoSettingsFileOpensNoPortAndKeepsTheFirstChip) {
    Sim_Process sim;
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Temp_Dir dir;
    Qt_Test_App t;
    t.Port.Map_Slot(1, sim.Path()); // a board is there, but nothing names it
    t.Application.Config_Path = dir.File(Config_File_Name);

    Start_Up(t.Application);
    EXPECT_TRUE(t.Ui.Messages.empty()); // the first start has no settings file yet
    EXPECT_EQ(t.Ui.Device_List.size(), Offered_Chips.size());
    EXPECT_EQ(t.Ui.Get_Device_Text(), "AT89S2051");
    EXPECT_EQ(t.State().Device_Top, 0x7FF);
    EXPECT_EQ(t.State().Com_Port, 0);
    EXPECT_FALSE(t.Port.Is_Open());
    EXPECT_EQ(t.Ui.Port_Status, "Disconnect");
    EXPECT_EQ(t.Ui.File_Name, "");
    EXPECT_TRUE(t.Ui.Get_Com_Enabled(1)); // the scan found the board's port
    t.Run_Events_For(50);
    EXPECT_TRUE(sim.Commands().empty());

    // Shut-down stores the state it has, once.
    Shut_Down(t.Application);
    EXPECT_EQ(Read_File(t.Application.Config_Path),
              Config_Text(0, 0, t.Ui.Auto_Reload, "0000000000", ""));
    std::filesystem::remove(t.Application.Config_Path);
    Shut_Down(t.Application);
    EXPECT_FALSE(std::filesystem::exists(t.Application.Config_Path));
}

TEST(Start_Up, WithASettingsFileNamingTheBoardsSlotConnectsAndLoadsTheFile) {
    Sim_Process sim({"--chip", "AT89S52"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Temp_Dir dir;
    const std::string image = dir.File("blink.hex");
    Write_File(image, Read_File(Fixture_Hex()));
    const std::string config = dir.File(Config_File_Name);
    const std::string settings = Config_Text(3, 5, true, "0111100000", image);
    Write_File(config, settings);

    Qt_Test_App t;
    t.Port.Map_Slot(3, sim.Path());
    t.Application.Config_Path = config;
    Start_Up(t.Application);

    EXPECT_TRUE(t.Ui.Messages.empty()) << t.Ui.Messages.front();
    EXPECT_TRUE(t.Ui.Alerts.empty());
    EXPECT_EQ(sim.Commands(), std::vector<std::string>{"90"});
    EXPECT_EQ(t.State().Com_Port, 3);
    EXPECT_TRUE(t.Ui.Get_Com_Checked(3));
    EXPECT_EQ(t.Ui.Port_Status, " COM-3");
    EXPECT_EQ(t.Ui.Activity_Status, "Connect Ready.");
    EXPECT_EQ(t.Ui.Get_Device_Text(), "AT89S52");
    EXPECT_EQ(t.State().Device_Top, 0x1FFF);
    EXPECT_EQ(t.Ui.File_Name, image);
    EXPECT_GT(t.State().Code_End, 0);
    EXPECT_EQ(t.State().Code_Buffer[0].Text(), "02"); // the fixture starts with LJMP
    EXPECT_EQ(t.Ui.Get_Box(Box::Erase_Chip), 1);
    EXPECT_EQ(t.Ui.Get_Box(Box::Verify_Code), 1);
    EXPECT_TRUE(t.Ui.Auto_Reload);

    // The port works: the board answers the first operation.
    EXPECT_EQ(Run_Mode(t.Application, Mode::Detect_ID), Op_Result::Ok);

    // Shut-down writes the settings back as they came, and only once: the
    // second call (the close after "Exit") leaves a removed file removed.
    std::filesystem::remove(config);
    Shut_Down(t.Application);
    EXPECT_EQ(Read_File(config), settings);
    std::filesystem::remove(config);
    Shut_Down(t.Application);
    EXPECT_FALSE(std::filesystem::exists(config));
}

} // namespace
} // namespace orvane::testing
