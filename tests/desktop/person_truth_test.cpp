// The window tells the truth, tried as a person would on a desktop with a
// window manager: what the bar and the status say after each run is checked
// against what reached the board (its command trace) and what the chip holds
// (the simulator's flash, dumped through its control pipe).

#include "window_rig.h"

#include "sim_control.h"

#include "base/image_sums.h"
#include "operations/image_file.h"
#include "ui/code_window.h"

#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvane::testing {
namespace {

using Commands = std::vector<std::string>;

class Person_Truth : public Window_Rig {
  protected:
    // The window on `chip`, the simulator's socket holding `socket` (the same
    // chip when empty), with the two checks of the Option menu as given.
    void Start(const std::string& chip, const std::string& socket = {}, bool checks = true,
               std::vector<std::string> sim_args = {}) {
        Set_Option_Checks(checks);
        Control_ = Dir.File("control" + std::to_string(++Starts_));
        sim_args.insert(sim_args.end(), {"--control", Control_});
        if (!socket.empty()) sim_args.insert(sim_args.end(), {"--chip", socket});
        Open(chip, sim_args);
    }

    // What the chip in the socket holds now.
    std::string Flash() {
        return Sim_Flash(*Sim, Control_, Dir.File("flash" + std::to_string(++Dumps_) + ".bin"));
    }
    // The bytes Write_Hex puts at `address`.
    static char Hex_Byte(int address) { return static_cast<char>((address * 7 + 0x21) & 0xFF); }
    bool Holds_Hex(const std::string& flash, int bytes) {
        if (static_cast<int>(flash.size()) < bytes) return false;
        for (int a = 0; a < bytes; ++a)
            if (flash[static_cast<std::size_t>(a)] != Hex_Byte(a)) return false;
        return true;
    }

    // Puts bytes (hex digits, two a byte) straight into the chip's flash from
    // `address`, as cells that have gone bad.
    void Set_Flash(int address, const std::string& bytes) {
        char at[8];
        std::snprintf(at, sizeof at, "%X", address);
        const std::string command = "set " + std::string(at) + " " + bytes;
        EXPECT_TRUE(Sim_Control(*Sim, Control_, command))
            << "the simulator did not take: " << command;
    }

    Commands Sent_Since(std::size_t from) {
        const Commands all = Sim->Commands();
        return Commands(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    static long Count(const Commands& commands, const std::string& prefix) {
        return std::count_if(commands.begin(), commands.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // What changes a chip: erase, a write, a lock.
    static long Changes(const Commands& commands) {
        return Count(commands, "10") + Count(commands, "11") + Count(commands, "14");
    }

    QProgressBar* Bar() { return Find<QProgressBar>("ProgressBar1"); }
    QString Result() { return Bar()->property("result").toString(); }
    QString Detail() { return Find<QLabel>("lblResult_Detail")->toolTip(); }
    QString Buffer() { return Find<QLabel>("lblBuffer")->toolTip(); }
    // A click on the box itself, as a person aims it.
    void Tick(const char* name, bool on = true) {
        QCheckBox* box = Check(name);
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(box->isChecked(), on) << name;
    }
    void Untick_Auto_Steps() {
        for (const char* name : {"chkErase_Chip", "chkBlank_Check", "chkProgram_Code",
                                 "chkVerify_Code", "chkLock_Bit"})
            Tick(name, false);
    }
    void Auto_Program() { QTest::mouseClick(Find<QPushButton>("cmdAuto"), Qt::LeftButton); }

    std::string Control_;
    int Starts_ = 0;
    int Dumps_ = 0;
};

// READ on a blank chip, then PROG with "Auto reload HEX file" on: the file
// named is what the chip gets, not the FF just read; the window says at each
// step what the buffer holds, and what a run wrote.
TEST_F(Person_Truth, TheBufferIsTheFileTheWindowNames) {
    Start("AT89S2051");
    const std::string file = Write_Hex(64, "blink.hex");
    Load(file);
    EXPECT_TRUE(Buffer().startsWith("blink.hex, CRC-32 ")) << Buffer().toStdString();
    EXPECT_TRUE(Buffer().endsWith(" over 0000-003F")) << Buffer().toStdString();
    const QString file_crc = Buffer().section("CRC-32 ", 1);

    Action("tbrRead")->trigger();
    EXPECT_EQ(Result(), "Passed");
    EXPECT_TRUE(Buffer().startsWith("the chip image read at ")) << Buffer().toStdString();
    EXPECT_TRUE(Buffer().endsWith(" over 0000-07FF")) << Buffer().toStdString();

    ASSERT_TRUE(Action("mnuOption_Auto_Reload")->isChecked());
    Action("tbrProgram")->trigger();
    EXPECT_EQ(Result(), "Passed");
    EXPECT_TRUE(Holds_Hex(Flash(), 64));
    EXPECT_EQ(Buffer(), "blink.hex, CRC-32 " + file_crc);
    EXPECT_EQ(Detail(), "Wrote and verified blink.hex, CRC-32 " + file_crc + ".");

    // Without the reload, PROG writes what the buffer holds and says so: here
    // the blank chip's image, read a moment ago.
    Action("mnuOption_Auto_Reload")->trigger();
    Action("tbrErase")->trigger();
    Action("tbrRead")->trigger();
    Action("tbrProgram")->trigger();
    EXPECT_EQ(Result(), "Passed");
    EXPECT_TRUE(Detail().startsWith("Wrote and verified the chip image read at "))
        << Detail().toStdString();
    EXPECT_EQ(Flash().substr(0, 64), std::string(64, '\xFF'));

    // An edit in the code buffer window shows as one.
    Load(file);
    Action("tbrViewCode")->trigger();
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    view->Grid().setCurrentIndex(view->Model().index(1, 1));
    Input_Answers << "A5";
    view->Edit_Current_Cell();
    EXPECT_TRUE(Buffer().startsWith("blink.hex, edited since, CRC-32 ")) << Buffer().toStdString();
    view->close();
}

// The wrong chip or none: every run that works on the chip ends red with the
// signature found; nothing that changes a chip is sent and nothing is read
// (another chip read with this chip's commands gives bytes that mean nothing).
TEST_F(Person_Truth, TheWrongChipNeverPasses) {
    struct Case {
        const char* What;
        const char* Socket;
        const char* Says;
    };
    const Case sockets[] = {
        {"another chip", "AT89S2051", "The socket holds 1E23FF (AT89S2051), not an AT89S52."},
        {"an empty socket", "none", "The socket holds FFFFFF (no chip), not an AT89S52."},
    };
    for (const Case& socket : sockets) {
        SCOPED_TRACE(socket.What);
        Start("AT89S52", socket.Socket);
        Load(Write_Hex(64));
        Tick("chkLock_Bit1");
        Untick_Auto_Steps();
        Tick("chkErase_Chip");
        Tick("chkProgram_Code");
        for (const char* run :
             {"tbrProgram", "tbrErase", "tbrLock", "cmdAuto", "tbrRead", "tbrBlank", "tbrVerify"}) {
            SCOPED_TRACE(run);
            const std::size_t before = Sim->Commands().size();
            if (std::string(run) == "cmdAuto")
                Auto_Program();
            else
                Action(run)->trigger();
            const Commands sent = Sent_Since(before);
            EXPECT_EQ(Result(), "Failed");
            EXPECT_EQ(Detail(), socket.Says);
            EXPECT_EQ(Changes(sent), 0) << ::testing::PrintToString(sent);
            EXPECT_EQ(Count(sent, "22"), 0) << ::testing::PrintToString(sent);
            EXPECT_GE(Count(sent, "23"), 1);
            EXPECT_TRUE(Bar()->styleSheet().contains("#c0392b"));
        }
        TearDown();
        SetUp();
    }

    // With the check off (a board whose chip answers no signature), PROG goes
    // ahead as the person asked.
    Start("AT89S52", "AT89S2051", false);
    Load(Write_Hex(64));
    const std::size_t before = Sim->Commands().size();
    Action("tbrProgram")->trigger();
    EXPECT_GT(Count(Sent_Since(before), "11"), 0);
    EXPECT_EQ(Count(Sent_Since(before), "23"), 0);
}

// A run that has nothing to do does nothing and says why, in grey: neither
// "Passed" nor "Failed".
TEST_F(Person_Truth, RunsThatDidNothingSaySoInGrey) {
    struct Case {
        const char* What;
        const char* Run;
        bool Load_File;
        std::vector<const char*> Ticks; // Auto Function steps
        const char* Says;
    };
    const Case cases[] = {
        {"AUTO PROGRAM with no step", "cmdAuto", true, {}, "No step ticked"},
        {"LOCK with no lock bit", "tbrLock", true, {}, "Tick a lock bit first"},
        {"AUTO PROGRAM locking no bit", "cmdAuto", true, {"chkLock_Bit"}, "Tick a lock bit first"},
        {"PROG with nothing loaded", "tbrProgram", false, {}, "Load a file first"},
        {"VERIFY with nothing loaded", "tbrVerify", false, {}, "Load a file first"},
        {"AUTO PROGRAM with nothing loaded",
         "cmdAuto",
         false,
         {"chkErase_Chip", "chkProgram_Code"},
         "Load a file first"},
    };
    Start("AT89S2051");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Application().State.Buffer = {};
        Application().State.Code_Buffer = Cell_Buffer();
        Find<QLineEdit>("txtFile_Name")->clear();
        if (c.Load_File) Load(Write_Hex(32));
        Untick_Auto_Steps();
        for (const char* tick : c.Ticks)
            Tick(tick);
        const std::size_t before = Sim->Commands().size();
        if (std::string(c.Run) == "cmdAuto")
            Auto_Program();
        else
            Action(c.Run)->trigger();
        EXPECT_TRUE(Sent_Since(before).empty()) << ::testing::PrintToString(Sent_Since(before));
        EXPECT_EQ(Result(), c.Says);
        EXPECT_EQ(Bar()->format(), c.Says);
        EXPECT_FALSE(Bar()->styleSheet().contains("#2e8b3a"));
        EXPECT_FALSE(Bar()->styleSheet().contains("#c0392b"));
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
        EXPECT_TRUE(Alerts.isEmpty());
    }
    EXPECT_EQ(Flash(), std::string(0x800, '\xFF'));
}

// The cable pulled mid-program: the status blames the connection and says
// where, the bar is red, the notice says the connection was lost; choosing
// the port again says once that it can't be opened.
TEST_F(Person_Truth, APulledCableIsNotBlamedOnTheChip) {
    Start("AT89S2051", {}, false, {"--hangup-after", "12"});
    Load(Write_Hex(256));
    Action("tbrProgram")->trigger();
    EXPECT_EQ(Result(), "Failed");
    EXPECT_TRUE(Panel2().startsWith("The port closed during the operation"))
        << Panel2().toStdString();
    EXPECT_TRUE(Panel2().contains("11 at 0x00")) << Panel2().toStdString();
    EXPECT_EQ(Detail(), Panel2());
    EXPECT_EQ(Alerts, QStringList{Alert_Connection_Lost});
    EXPECT_EQ(Panel1(), "Disconnect");

    // The next run meets the lost connection, not "did not open".
    Alerts.clear();
    Action("tbrErase")->trigger();
    EXPECT_EQ(Alerts, QStringList{Alert_Connection_Lost});
    EXPECT_EQ(Result(), "Not connected");

    // The device is gone: choosing its port again gives one message. Its
    // node is gone with it, as a USB adapter's is when the cable is pulled;
    // the pseudo-terminal's own name may already be another test's board.
    Sim->Wait_Exit(2000);
    Port->Map_Slot(1, Dir.File("ttyUSB0"));
    Alerts.clear();
    Messages.clear();
    Action("mnuCom_1")->trigger();
    EXPECT_EQ(Messages.size() + Alerts.size(), 1) << Messages.join("|").toStdString();
}

// COM > Scan Port looks for ports again without cutting a board that works.
TEST_F(Person_Truth, ScanPortKeepsAWorkingConnection) {
    Start("AT89S2051");
    Load(Write_Hex(32));
    Action("mnuCom_Scan_Port")->trigger();
    EXPECT_EQ(Panel1(), " COM-1");
    EXPECT_TRUE(Panel2().contains(" found (COM-1")) << Panel2().toStdString();
    EXPECT_TRUE(Panel2().endsWith("; COM-1 keeps its board.")) << Panel2().toStdString();
    EXPECT_TRUE(Action("mnuCom_1")->isChecked());
    EXPECT_TRUE(Messages.isEmpty() && Alerts.isEmpty());
    Action("tbrErase")->trigger();
    EXPECT_EQ(Result(), "Passed");
}

// "Verify after program" checks what PROG wrote; the pair's result is the
// verify's. Off, PROG alone runs, and the bar says nothing was read back.
TEST_F(Person_Truth, VerifyAfterProgramChecksTheChip) {
    struct Case {
        bool Verify_After;
        const char* Fail_At; // the chip keeps a bad byte there
        const char* Result;
        const char* Detail;
    };
    const Case cases[] = {
        {true, nullptr, "Passed", "Wrote and verified code.hex, CRC-32 "},
        {true, "0021", "Failed", "First difference at 0x0021: the buffer has "},
        {false, "0021", "Written, not verified", "Wrote code.hex, CRC-32 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Verify_After ? "on" : "off") + (c.Fail_At ? " bad byte" : ""));
        std::vector<std::string> args;
        if (c.Fail_At) args = {"--fail-verify-at", c.Fail_At};
        Start("AT89S2051", {}, false, args);
        if (Action("mnuOption_Verify_After_Program")->isChecked() != c.Verify_After)
            Action("mnuOption_Verify_After_Program")->trigger();
        Load(Write_Hex(64));
        const std::size_t before = Sim->Commands().size();
        Action("tbrProgram")->trigger();
        const Commands sent = Sent_Since(before);
        EXPECT_GT(Count(sent, "11"), 0);
        EXPECT_EQ(Count(sent, "22") > 0, c.Verify_After);
        EXPECT_EQ(Result(), c.Result);
        EXPECT_TRUE(Detail().startsWith(c.Detail)) << Detail().toStdString();
        TearDown();
        SetUp();
    }
}

// AUTO PROGRAM with only "Program Code" ticked over a chip that was not
// erased: the chip acknowledges every write and ends with a mix of old and
// new bytes. With "Verify after program" on the run reads the chip back and
// ends red where it differs; with it off, it ends "Written, not verified",
// never green.
TEST_F(Person_Truth, AutoProgramReadsBackWhatItWrote) {
    for (const bool verify_after : {true, false}) {
        SCOPED_TRACE(verify_after ? "read-back on" : "read-back off");
        Start("AT89S2051");
        if (Action("mnuOption_Verify_After_Program")->isChecked() != verify_after)
            Action("mnuOption_Verify_After_Program")->trigger();
        Load(Write_Hex(64, "blink.hex"));
        Set_Flash(0, "00000000"); // old data in 0000-0003
        Untick_Auto_Steps();
        Tick("chkProgram_Code");
        const std::size_t before = Sim->Commands().size();
        Auto_Program();
        const Commands sent = Sent_Since(before);
        EXPECT_GT(Count(sent, "11"), 0);
        EXPECT_EQ(Count(sent, "22") > 0, verify_after);
        const std::string flash = Flash();
        ASSERT_GE(flash.size(), 4u);
        EXPECT_EQ(flash.substr(0, 4), std::string(4, '\0')); // the chip holds wrong bytes
        if (verify_after) {
            EXPECT_EQ(Result(), "Failed");
            EXPECT_TRUE(Detail().startsWith("First difference at 0x0000"))
                << Detail().toStdString();
        } else {
            EXPECT_EQ(Result(), "Written, not verified");
            EXPECT_FALSE(Bar()->styleSheet().contains("#2e8b3a"));
            EXPECT_TRUE(Detail().endsWith("; not read back.")) << Detail().toStdString();
        }
        TearDown();
        SetUp();
    }
}

// A file larger than the chip is refused at load, both sizes named, the
// buffer and the file name untouched; BLANK names where the chip is not
// blank; PROG on a locked chip says it may be locked.
TEST_F(Person_Truth, FailuresNameWhereAndWhy) {
    Start("AT89S2051");
    const std::string small = Write_Hex(64, "small.hex");
    Load(small);
    const QString buffer = Buffer();
    Load(Write_Hex(4096, "large.hex"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("covers 0000-0FFF (4 KB), more than the AT89S2051 holds: "
                                     "0000-07FF (2 KB)"))
        << Messages[0].toStdString();
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text().toStdString(), small);
    EXPECT_EQ(Buffer(), buffer);
    Messages.clear();

    Action("tbrProgram")->trigger();
    ASSERT_EQ(Result(), "Passed");
    Action("tbrBlank")->trigger();
    EXPECT_EQ(Result(), "Failed");
    EXPECT_EQ(Panel2(), "Not Blank Chip!!!.");
    EXPECT_EQ(Detail(), "Not blank: the group at 0x0000 holds data.");

    Tick("chkLock_Bit1");
    Action("tbrLock")->trigger();
    ASSERT_EQ(Result(), "Passed");
    Action("tbrProgram")->trigger();
    EXPECT_EQ(Result(), "Failed");
    EXPECT_EQ(Detail(),
              "The chip refused the write at 0x0000: it may be locked; ERASE unlocks it.");
}

} // namespace
} // namespace orvane::testing

namespace orvane::testing {
namespace {

// A chip programmed and then gone bad in two places: "Compare with chip" in
// the code buffer window reads the whole range (no stop at the first
// difference), marks every differing byte, lists the ranges, and "next
// difference" walks them; a chip that matches again passes.
TEST_F(Person_Truth, CompareWithChipShowsEveryDifference) {
    Start("AT89S2051");
    Load(Write_Hex(64));
    Action("tbrProgram")->trigger();
    ASSERT_EQ(Result(), "Passed");
    const std::string flash = Flash();
    auto byte_text = [&](int address, int flip) {
        char text[3];
        std::snprintf(
            text, sizeof text, "%02X",
            (static_cast<unsigned char>(flash[static_cast<std::size_t>(address)]) ^ flip) & 0xFF);
        return std::string(text);
    };
    Set_Flash(0x05, byte_text(0x05, 0x01));
    Set_Flash(0x30, byte_text(0x30, 0x80) + byte_text(0x31, 0x81));

    Action("tbrViewCode")->trigger();
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    auto* compare = view->findChild<QPushButton*>("cmdCompare");
    auto* next = view->findChild<QPushButton*>("cmdNext_Difference");
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(compare->text(), "Compare with chip");
    EXPECT_EQ(next->text(), "next difference");
    EXPECT_FALSE(next->isEnabled());

    const std::size_t before = Sim->Commands().size();
    QTest::mouseClick(compare, Qt::LeftButton);
    const Commands sent = Sent_Since(before);
    // The range a verify covers: the file, and after PROG on a page-written
    // chip one page more (the page PROG carried the range into).
    const int last = Application().State.Code_End | 7;
    EXPECT_GE(last, 0x3F);
    EXPECT_EQ(Count(sent, "22"), (last + 1) / 8) << "the whole range";
    EXPECT_EQ(Count(sent, "07"), 1) << "the signature check's, none for the compare";
    EXPECT_EQ(Changes(sent), 0);
    EXPECT_EQ(Result(), "Failed");
    EXPECT_TRUE(Detail().startsWith("3 bytes differ in 2 ranges")) << Detail().toStdString();

    QListWidget& list = view->Differences();
    EXPECT_TRUE(list.isVisible());
    ASSERT_EQ(list.count(), 2);
    EXPECT_TRUE(list.item(0)->text().startsWith("0005-0005  1 byte  "))
        << list.item(0)->text().toStdString();
    EXPECT_TRUE(list.item(1)->text().startsWith("0030-0031  2 bytes  "))
        << list.item(1)->text().toStdString();
    auto& model = view->Model();
    auto marked = [&](int address) {
        return model.data(model.index(address / 16, address % 16 + 1), Qt::BackgroundRole)
            .isValid();
    };
    for (int address = 0; address < 64; ++address)
        EXPECT_EQ(marked(address), address == 0x05 || address == 0x30 || address == 0x31)
            << address;
    EXPECT_EQ(model.data(model.index(0, 6), Qt::ToolTipRole).toString().toStdString(),
              "0x0005: the buffer has " + byte_text(0x05, 0) + ", the chip has " +
                  byte_text(0x05, 0x01));

    // "next difference" from the top: each differing byte in turn, then the
    // first again.
    view->Grid().setCurrentIndex(model.index(0, 1));
    for (int expected : {0x05, 0x30, 0x31, 0x05}) {
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(model.Address_Of(view->Grid().currentIndex()), expected);
    }
    // A range chosen in the list puts the grid on it.
    list.setCurrentRow(1);
    EXPECT_EQ(model.Address_Of(view->Grid().currentIndex()), 0x30);

    // The chip put right: it matches, nothing is marked, the list goes.
    Set_Flash(0x05, byte_text(0x05, 0));
    Set_Flash(0x30, byte_text(0x30, 0) + byte_text(0x31, 0));
    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_EQ(Result(), "Passed");
    EXPECT_FALSE(list.isVisible());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(marked(0x05));
    EXPECT_EQ(
        view->findChild<QLabel*>("lblCompare")->text(),
        QString::asprintf("Compare with chip: the chip matches the image over 0000-%04X.", last));
}

} // namespace
} // namespace orvane::testing
