#include "base/atomic_file.h"
#include "base/catalogue.h"
#include "base/config_file.h"
#include "operations/chip_select.h"
#include "operations/settings.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

using orvane::testing::Temp_Folder;

const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;

// The 15 lines of a settings file, joined with `end`.
std::string Config(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    // The end follows each line, the last one too, so 15 lines give 15 line ends and an empty
    // vector gives an empty string.
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

std::vector<std::string> Default_Lines() {
    return {"ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE",
            "COM PORT =  0",
            "DEVICE =  0",
            "AUTO-RELOAD FILE = 1",
            "DETECT ID =  0",
            "ERASE CHIP =  0",
            "BLANK CHECK =  0",
            "PROGRAM CODE =  0",
            "DETECT ID =  0",
            "WRITE CONFIG =  0",
            "WRITE LOCK BIT =  0",
            "LOCK BIT-1 =  0",
            "LOCK BIT-2 =  0",
            "LOCK BIT-3 =  0",
            "/tmp/some.hex"};
}

// A rig as start-up leaves it before the settings are read: the chip list
// filled, its first chip applied, no port open.
struct Config_Rig : testing::Test_Rig {
    // Tests that refuse the DEVICE line expect AT89S2051 to stay selected, so another chip here
    // changes their expected values.
    explicit Config_Rig(const std::string& path) : Test_Rig(path) { Ready("AT89S2051", 0); }
    int Box(orvane::Box b) { return Ui.Get_Box(b); }
};

// Format_Config is compared with the stored file before Save_Config runs, so a wrong text and a
// wrong write fail at different checks.
TEST(Settings_File, Written_Byte_For_Byte) {
    Temp_Folder folder;
    testing::Test_Rig rig(folder.File("config_atmel_51.kov"));
    for (auto name : Offered_Chips)
        rig.Ui.Device_List.emplace_back(name);
    rig.Ui.Device_Index = 4;
    rig.State().Com_Port = 3;
    rig.Ui.Auto_Reload = false;
    // Ten values for the ten box lines, 5 to 14. Ones and zeros are mixed so that swapped lines
    // would mostly show up.
    rig.Ui.Boxes = {1, 1, 0, 1, 1, 0, 1, 1, 1, 0};
    rig.Ui.File_Name = "/home/ada/firmware/blink.hex";

    const std::string expected = Read(std::string(ORVANE_TEST_DATA) + "/expected_config.kov");
    EXPECT_EQ(Format_Config(rig.Application), expected);
    Save_Config(rig.Application);
    EXPECT_EQ(Read(rig.Application.Config_Path), expected);
    EXPECT_TRUE(rig.Ui.Messages.empty());
}

TEST(Settings_File, Negative_Numbers_And_Empty_File_Name) {
    testing::Test_Rig rig;
    rig.Ui.Device_Index = -1;
    rig.Ui.File_Name.clear();
    const std::string text = Format_Config(rig.Application);
    EXPECT_NE(text.find("\r\nDEVICE = -1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "0\r\n\r\n"); // line 15 is empty
}

// The first rig lives in its own block, so the second one can get these values only through the
// file.
TEST(Settings_File, Round_Trip) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    {
        Config_Rig rig(path);
        Set_Device_Index(rig.Application, 5);
        rig.State().Com_Port = 2;
        rig.Ui.Auto_Reload = false;
        rig.Ui.Boxes = {1, 0, 1, 0, 1, 0, 1, 1, 1, 0};
        rig.Ui.File_Name = "/work/rom image.hex";
        Save_Config(rig.Application);
    }
    Config_Rig rig(path);
    // The file names slot 2, so loading opens a port; the board's answers must be in place before
    // that.
    rig.Answer_Like_A_Board();
    Load_Config(rig.Application);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(rig.Ui.Messages.empty()) << rig.Ui.Messages.front();
    EXPECT_EQ(rig.Port.Open_Slot, 2);
    EXPECT_EQ(rig.State().Com_Port, 2);
    EXPECT_EQ(rig.Ui.Get_Device_Index(), 5);
    EXPECT_EQ(rig.Ui.Get_Device_Text(), "AT89S52");
    // The text alone would only show that the list index moved; Device_Top shows that the chip was
    // applied as well.
    EXPECT_EQ(rig.State().Device_Top, Find_Device("AT89S52")->Top);
    EXPECT_FALSE(rig.Ui.Auto_Reload);
    EXPECT_EQ(rig.Ui.Boxes, (std::array<int, Box_Count>{1, 0, 1, 0, 1, 0, 1, 1, 1, 0}));
    EXPECT_EQ(rig.Ui.File_Name, "/work/rom image.hex");
}

// Four spellings of the same choice. Each must give index 4, AT89S51, which differs from the rig's
// start chip, so a line that was skipped can't pass.
TEST(Settings_File, Reading_The_Lines) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    struct Case {
        const char* What;
        std::vector<std::pair<int, std::string>> Changes; // line number, new text
        // The default lets a row leave the line end out; only the LF row sets it.
        std::string End = "\r\n";
    };
    const Case cases[] = {
        {"line 3 = 4 selects AT89S51", {{3, "DEVICE =  4"}}},
        {"LF line ends", {{3, "DEVICE =  4"}}, "\n"},
        {"no spaces", {{3, "DEVICE=4"}}},
        {"number followed by text", {{3, "DEVICE =  4 (AT89S51)"}}},
    };
    for (const auto& c : cases) {
        auto lines = Default_Lines();
        for (const auto& [number, text] : c.Changes)
            lines[static_cast<std::size_t>(number - 1)] = text;
        Write(path, Config(lines, c.End));
        Config_Rig rig(path);
        Load_Config(rig.Application);
        EXPECT_TRUE(rig.Ui.Messages.empty()) << c.What;
        EXPECT_EQ(rig.Ui.Get_Device_Text(), "AT89S51") << c.What;
        EXPECT_EQ(rig.State().Device_Top, Find_Device("AT89S51")->Top) << c.What;
        EXPECT_EQ(rig.Ui.File_Name, "/tmp/some.hex") << c.What;
    }
}

TEST(Settings_File, Lock_Bit_Lines_Run_The_Rules) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    auto lines = Default_Lines();
    lines[11] = "LOCK BIT-1 =  0";
    lines[12] = "LOCK BIT-2 =  1";
    lines[13] = "LOCK BIT-3 =  1";
    Write(path, Config(lines));
    Config_Rig rig(path);
    Load_Config(rig.Application);
    EXPECT_TRUE(rig.Ui.Messages.empty());
    EXPECT_EQ(rig.Box(Box::Lock_Bit1), 1);
    EXPECT_EQ(rig.Box(Box::Lock_Bit2), 1);
    EXPECT_EQ(rig.Box(Box::Lock_Bit3), 1);
}

TEST(Settings_File, A_Box_Line_Ending_In_A_Space_Reads_As_0) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    auto lines = Default_Lines();
    lines[4] = "DETECT ID =  1 ";
    lines[5] = "ERASE CHIP =  1";
    Write(path, Config(lines));
    Config_Rig rig(path);
    // The box starts as 1, so the 0 found later proves that the line was applied as 0. Had it been
    // ignored, the 1 would still be there.
    rig.Ui.Boxes[0] = 1;
    Load_Config(rig.Application);
    EXPECT_TRUE(rig.Ui.Messages.empty());
    EXPECT_EQ(rig.Box(Box::Detect_ID), 0);
    EXPECT_EQ(rig.Box(Box::Erase_Chip), 1);
}

// Slot 3 opens when enabled and is passed over without a message when not. The values 9 and -1
// can't be slots and are reported, while a line with no number after the equals sign counts as no
// port and stays silent.
TEST(Settings_File, The_Port_Opens_Only_When_Its_Item_Is_Enabled) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    struct Case {
        std::string Line;
        bool Enabled;
        int Opened;        // slot open afterwards, 0 for none
        bool Said = false; // a slot that can't be is said; one not there now is not
    };
    const Case cases[] = {
        {"COM PORT =  0", true, 0},       {"COM PORT =  3", false, 0},
        {"COM PORT =  3", true, 3},       {"COM PORT = 9", true, 0, true},
        {"COM PORT = -1", true, 0, true}, {"COM PORT", true, 0},
        {"COM PORT =x3", true, 0},
    };
    for (const auto& c : cases) {
        auto lines = Default_Lines();
        lines[1] = c.Line;
        Write(path, Config(lines));
        Config_Rig rig(path);
        rig.Answer_Like_A_Board();
        // Items count from 1 and the array from 0, so items 1 to 8 fill elements 0 to 7.
        for (int item = 1; item <= 8; ++item)
            rig.State().Com_Enabled[static_cast<std::size_t>(item - 1)] = c.Enabled;
        Load_Config(rig.Application);
        EXPECT_EQ(rig.Ui.Messages.size(), c.Said ? 1u : 0u) << c.Line;
        EXPECT_EQ(rig.Port.Open_Slot, c.Opened) << c.Line;
        EXPECT_EQ(rig.State().Com_Port, c.Opened) << c.Line;
        // With no port opened, nothing may have been sent to the board either.
        if (!c.Opened) {
            EXPECT_TRUE(rig.Port.Written.empty()) << c.Line;
        }
        EXPECT_EQ(rig.Ui.File_Name, "/tmp/some.hex") << c.Line; // the load went on
    }
}

TEST(Settings_File, A_Refused_Line_Keeps_Its_Start_Value_And_The_Load_Goes_On) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    auto with = [](std::vector<std::pair<int, std::string>> changes, std::size_t keep = 15) {
        auto lines = Default_Lines();
        lines[4] = "DETECT ID =  1";
        lines[11] = "LOCK BIT-1 =  1";
        lines[2] = "DEVICE =  5";
        for (const auto& [number, text] : changes)
            lines[static_cast<std::size_t>(number - 1)] = text;
        lines.resize(keep);
        return Config(lines);
    };
    struct Case {
        const char* What;
        std::string Text;
        bool Detect_Applied, Lock1_Applied;
        const char* Chip;
        const char* File_Name;
        const char* Says; // the line left out and why
    };
    // For example, DEVICE = 99 leaves AT89S2051 selected and gives one message, while Detect ID,
    // lock bit 1 and the file name still take the values from their lines.
    const Case cases[] = {
        {"14 lines", with({}, 14), true, true, "AT89S52", "",
         "the file has 14 lines, not 15; what it lacks keeps its start value"},
        {"empty file", "", false, false, "AT89S2051", "", "the file has 0 lines, not 15"},
        {"device index past the list", with({{3, "DEVICE = 99"}}), true, true, "AT89S2051",
         "/tmp/some.hex", "line 3: DEVICE = 99 is not a chip of the list (0 to "},
        {"device index negative", with({{3, "DEVICE = -1"}}), true, true, "AT89S2051",
         "/tmp/some.hex", "line 3: DEVICE = -1 is not a chip of the list"},
        {"COM slot past 8", with({{2, "COM PORT =  9"}}), true, true, "AT89S52", "/tmp/some.hex",
         "line 2: COM PORT = 9 is not a COM slot (1 to 8, or 0 for none); ignored"},
        {"box value 2", with({{7, "BLANK CHECK =  2"}}), true, true, "AT89S52", "/tmp/some.hex",
         "line 7: BLANK CHECK = 2 is neither 0 nor 1; ignored"},
        {"empty box line", with({{5, ""}}), false, true, "AT89S52", "/tmp/some.hex",
         "line 5: the line is empty; ignored"},
        {"empty lock line", with({{12, ""}}), true, false, "AT89S52", "/tmp/some.hex",
         "line 12: the line is empty; ignored"},
    };
    for (const auto& c : cases) {
        Write(path, c.Text);
        Config_Rig rig(path);
        Load_Config(rig.Application);
        // Messages[0] is read next, so the test has to stop here if the list is empty.
        ASSERT_EQ(rig.Ui.Messages.size(), 1u) << c.What;
        const std::string& message = rig.Ui.Messages[0];
        // rfind with position 0 can match only at the very start, which makes this a test of the
        // message's prefix: the path first, the reason on the next line.
        EXPECT_EQ(message.rfind("Error to load config " + path + "\n", 0), 0u) << message;
        // Only a part is searched for. The text for DEVICE = 99 stops at "(0 to ", so the last
        // index of the list is not repeated here.
        EXPECT_NE(message.find(c.Says), std::string::npos) << c.What << ": " << message;
        EXPECT_EQ(rig.Box(Box::Detect_ID), c.Detect_Applied ? 1 : 0) << c.What;
        EXPECT_EQ(rig.Box(Box::Lock_Bit1), c.Lock1_Applied ? 1 : 0) << c.What;
        EXPECT_EQ(rig.Ui.File_Name, c.File_Name) << c.What;
        EXPECT_EQ(rig.Ui.Get_Device_Text(), c.Chip) << c.What;
    }

    // An odd reload line is taken as off, and said.
    Write(path, with({{4, "AUTO-RELOAD FILE = 2"}}));
    Config_Rig rig(path);
    Load_Config(rig.Application);
    // Auto_Reload is on when no file is loaded, so off must come from the line. A refused box line
    // keeps its start value instead.
    EXPECT_FALSE(rig.Ui.Auto_Reload);
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_NE(rig.Ui.Messages[0].find("line 4: AUTO-RELOAD FILE is neither 0 nor 1; taken as 0"),
              std::string::npos);
}

TEST(Settings_File, A_Blank_Line_Is_Not_Lost_On_The_Next_Save) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    auto lines = Default_Lines();
    lines[5] = ""; // the Erase Chip line, emptied by hand
    Write(path, Config(lines));
    Config_Rig rig(path);
    Load_Config(rig.Application);
    Save_Config(rig.Application);
    lines[5] = "ERASE CHIP =  0"; // written back with its start value
    // The comparison covers the whole file, so the lines that were not emptied must also come back
    // byte for byte.
    EXPECT_EQ(Read(path), Config(lines));
}

TEST(Settings_File, Missing_File_On_The_First_Start_Is_Not_An_Error) {
    Temp_Folder folder;
    const std::string path = folder.File("config_atmel_51.kov");
    Config_Rig rig(path);
    Load_Config(rig.Application);
    EXPECT_TRUE(rig.Ui.Messages.empty());
    EXPECT_TRUE(rig.Ui.Auto_Reload);
    // The empty braces give an array of zeros: no box is ticked.
    EXPECT_EQ(rig.Ui.Boxes, (std::array<int, Box_Count>{}));

    // A settings file that is there but cannot be read is an error.
    fs::create_directory(path);
    // The first load left no message, so the list must now hold exactly this one. It names the
    // path but no line, unlike the report of a refused line.
    Load_Config(rig.Application);
    EXPECT_EQ(rig.Ui.Messages, std::vector<std::string>{"Error to load config " + path});
}

// With no path given to the rig, saving and loading both have to pass without a message.
TEST(Settings_File, No_Path_Means_No_File) {
    testing::Test_Rig rig;
    Save_Config(rig.Application);
    Load_Config(rig.Application);
    EXPECT_TRUE(rig.Ui.Messages.empty());
}

TEST(Settings_File, A_Failed_Save_Says_So_And_Keeps_The_Old_File) {
    Temp_Folder folder;
    // The parent folders don't exist, and the save must report that rather than create them.
    testing::Test_Rig missing(folder.File("no/such/folder/config_atmel_51.kov"));
    Save_Config(missing.Application);
    EXPECT_EQ(missing.Ui.Messages, std::vector<std::string>{"Error to save config"});

    // a folder in the file's place: the rename fails, what is inside survives
    const std::string taken = folder.File("taken.kov");
    fs::create_directory(taken);
    Write(taken + "/keep", "old");
    testing::Test_Rig rig(taken);
    Save_Config(rig.Application);
    EXPECT_EQ(rig.Ui.Messages, std::vector<std::string>{"Error to save config"});
    EXPECT_EQ(Read(taken + "/keep"), "old");
    // Counts the top level only, so "keep" inside the folder is left out. The one entry is
    // taken.kov; a "no" folder made by the first save would be counted too.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder.Path))
        ++entries;
    EXPECT_EQ(entries, 1); // no temporary left behind
}

TEST(Settings_File, Default_Path) {
    Temp_Folder folder;
    const std::string program_dir = folder.File("bin");
    fs::create_directory(program_dir);
    // Compared as paths: Windows joins with a backslash.
    EXPECT_EQ(fs::path(Default_Config_Path(program_dir)),
              fs::path(program_dir + "/config_atmel_51.kov"));
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir), fs::directory_iterator()), 0)
        << "the writability probe is removed";

    // a program folder that can't take a file: the user's configuration folder
    const std::string not_a_folder = folder.File("program-file");
    Write(not_a_folder, "");
#ifdef _WIN32
    // Where Windows programs keep a person's settings; the programs' own
    // folder is the system's, even to an administrator.
    ASSERT_EQ(testing::Set_Env("APPDATA", folder.File("roaming").c_str()), 0);
    EXPECT_EQ(fs::path(Default_Config_Path(not_a_folder)),
              fs::path(folder.File("roaming") + "/orvane/config_atmel_51.kov"));
    EXPECT_TRUE(fs::is_directory(folder.File("roaming") + "/orvane"));
    ASSERT_EQ(testing::Set_Env("ProgramFiles", folder.Path.string().c_str()), 0);
    EXPECT_EQ(fs::path(Default_Config_Path(program_dir)),
              fs::path(folder.File("roaming") + "/orvane/config_atmel_51.kov"));
    ASSERT_EQ(testing::Unset_Env("ProgramFiles"), 0);
    ASSERT_EQ(testing::Unset_Env("APPDATA"), 0);
    EXPECT_EQ(fs::path(Default_Config_Path(not_a_folder)),
              fs::path(not_a_folder + "/config_atmel_51.kov"));
#else
    ASSERT_EQ(testing::Set_Env("XDG_CONFIG_HOME", folder.File("xdg").c_str()), 0);
    EXPECT_EQ(fs::path(Default_Config_Path(not_a_folder)),
              fs::path(folder.File("xdg") + "/orvane/config_atmel_51.kov"));
    EXPECT_TRUE(fs::is_directory(folder.File("xdg") + "/orvane"));
    // An installed program: its folder may be writable (as root), but it is
    // the system's.
    EXPECT_EQ(fs::path(Default_Config_Path("/usr/bin")),
              fs::path(folder.File("xdg") + "/orvane/config_atmel_51.kov"));

    ASSERT_EQ(testing::Unset_Env("XDG_CONFIG_HOME"), 0);
    ASSERT_EQ(testing::Set_Env("HOME", folder.File("home").c_str()), 0);
    EXPECT_EQ(fs::path(Default_Config_Path(not_a_folder)),
              fs::path(folder.File("home") + "/.config/orvane/config_atmel_51.kov"));
    EXPECT_TRUE(fs::is_directory(folder.File("home") + "/.config/orvane"));
#endif
}

} // namespace
// Four lines are enough here, while Load_Config reports a file with fewer than 15. Port 0 and
// index -1 stand for no usable value.
TEST(Settings_Defaults, PortAndChipAsTheWindowReadsThem) {
    const std::string file = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\n"
                             "COM PORT =  3\r\n"
                             "DEVICE =  5\r\n"
                             "AUTO-RELOAD FILE = 1\r\n";
    auto d = Parse_Config_Defaults(file);
    EXPECT_EQ(d.Com_Port, 3);
    EXPECT_EQ(d.Device_Index, 5);

    struct Case {
        const char* text;
        int port, index;
    };
    // The first line is not checked: "x" will do. Port 9 gives 0 and index 9 gives -1, while index
    // 8 is still accepted. Text that is no number, or a missing equals sign, gives the default,
    // and a bad port line does not stop the device line from being read.
    for (const Case& c : {Case{"", 0, -1}, Case{"x\nCOM PORT = 0\nDEVICE = 0\n", 0, 0},
                          Case{"x\nCOM PORT = 9\nDEVICE = 9\n", 0, -1},
                          Case{"x\nCOM PORT = -1\nDEVICE = -1\n", 0, -1},
                          Case{"x\nCOM PORT = abc\nDEVICE =8", 0, 8},
                          Case{"x\nCOM PORT  8\n", 0, -1}, Case{"only one line", 0, -1}}) {
        d = Parse_Config_Defaults(c.text);
        EXPECT_EQ(d.Com_Port, c.port) << c.text;
        EXPECT_EQ(d.Device_Index, c.index) << c.text;
    }
    // A file that can't be opened gives the same result as an empty text.
    d = Read_Config_Defaults("/nonexistent/dir/config_atmel_51.kov");
    EXPECT_EQ(d.Com_Port, 0);
    EXPECT_EQ(d.Device_Index, -1);
}

} // namespace orvane
