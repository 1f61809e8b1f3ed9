// Production at the bench, tried as a person would on a desktop with a window
// manager: an operator's production window on a locked job, two simulated
// boards whose sockets the test fills and empties through their control
// pipes, Start and Stop from the keyboard. What the tiles, the counters and
// the table say is checked against the unit log and the chips' flash.

#include "window_rig.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/image_sums.h"
#include "production/job_file.h"
#include "production/unit_log.h"
#include "ui/modal_asker.h"
#include "ui/production_window.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::testing {
namespace {

bool Write_Whole_File(const std::string& path, const std::string& text) {
    Atomic_File file;
    std::string reason;
    return file.Open(path, reason) && file.Commit(text, reason);
}

using ui::Board_Tile;
using ui::Production_Window;

class Person_Production : public ::testing::Test {
  protected:
    // Three boards; the third writes slowly (3 ms a write), so that a test
    // can act while it programs.
    void SetUp() override {
        for (int board = 1; board <= 3; ++board) {
            const std::string control = Dir.File("board" + std::to_string(board) + ".fifo");
            Controls.push_back(control);
            std::vector<std::string> args{"--chip", "none", "--control", control};
            if (board == 3) args.insert(args.end(), {"--write-delay-us", "3000"});
            Sims.push_back(std::make_unique<Sim_Process>(args));
            ASSERT_TRUE(Sims.back()->Ok()) << Sims.back()->Error();
            Ports.Map_Slot(board, Sims.back()->Path());
        }
        Image = Dir.File("image.hex");
        ASSERT_TRUE(Write_Whole_File(Image, Hex_Text(1024)));
        Job_Path = Dir.File("line.orvjob");
        Write_Job(Job_Path, 0);
    }

    // The job of the line: serial numbers at 0x1000 from `start`, until
    // `count` units passed.
    void Write_Job(const std::string& path, long count, const std::string& log = "units.csv",
                   const std::string& serial = "1000:4:1000") {
        production::Job_File job;
        job.Chip = "AT89S52";
        job.Image = "image.hex";
        job.Steps = {Step::Erase, Step::Blank, Step::Program, Step::Verify};
        job.Serial = serial;
        job.Log = log;
        job.Count = count;
        job.Note = "Controller board rev B";
        std::string error;
        ASSERT_TRUE(production::Record_Image(job, Image, error)) << error;
        ASSERT_TRUE(production::Write_Job_File(path, job, error)) << error;
    }

    // The bytes of the image at `address`.
    static char Image_Byte(int address) { return static_cast<char>((address * 5 + 0x11) & 0xFF); }
    static std::string Hex_Text(int bytes) {
        std::string text;
        for (int a = 0; a < bytes; a += 16) {
            int sum = 16 + (a >> 8) + (a & 0xFF);
            char line[64];
            std::snprintf(line, sizeof line, ":10%04X00", a);
            text += line;
            for (int i = 0; i < 16; ++i) {
                const int value = static_cast<unsigned char>(Image_Byte(a + i));
                std::snprintf(line, sizeof line, "%02X", value);
                text += line;
                sum += value;
            }
            std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
            text += line;
        }
        return text + ":00000001FF\n";
    }

    // The operator's window, as orvane --production JOB opens it.
    void Open_Window(std::vector<int> boards = {1, 2}) {
        Window = std::make_unique<Production_Window>(Ports, Asker, Dir.File("settings.kov"), true,
                                                     std::move(boards));
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        ASSERT_TRUE(Window->Open_Job(QString::fromStdString(Job_Path)));
    }

    // A line to a board's control pipe: "insert AT89S52", "remove FILE".
    void Control(int board, const std::string& command) {
        const std::string line = command + "\n";
        const int fd =
            ::open(Controls[static_cast<std::size_t>(board - 1)].c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }

    // Takes the chip out of a board, its flash dumped first; answers the flash
    // (`size` bytes: an AT89S52's 8 KB unless said).
    std::string Take_Out(int board, std::size_t size = 0x2000) {
        const std::string path = Dir.File("chip" + std::to_string(++Chips) + ".bin");
        Control(board, "remove " + path);
        std::string flash;
        Wait_For([&] { return Read_Whole_File(path, flash) && flash.size() >= size; },
                 "the flash dump " + path);
        return flash;
    }

    // The writes ("11...") the board has been sent so far.
    long Writes(int board) {
        long writes = 0;
        for (const std::string& command : Sims[static_cast<std::size_t>(board - 1)]->Commands())
            if (command.rfind("11", 0) == 0) ++writes;
        return writes;
    }
    // Whether every byte of the flash is the erased FF.
    static bool Erased(const std::string& flash) {
        return flash.find_first_not_of('\xFF') == std::string::npos;
    }

    // The CRC-32 of a chip's bytes 0000-03FF, as the log and the header say it.
    static std::string Crc_Of_Image_Range(const std::string& flash) {
        return Hex32(Crc32(flash.substr(0, 1024))) + " over 0000-03FF";
    }

    void Wait_For(const std::function<bool()>& done, const std::string& what, int ms = 15000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "waited in vain for " << what;
                return;
            }
            QTest::qWait(20);
        }
    }

    void Wait_For_Tile(int board, const QString& state, const QString& detail = {}) {
        Board_Tile* tile = Window->Tile(board);
        ASSERT_NE(tile, nullptr);
        Wait_For(
            [&] {
                return tile->State_Text() == state &&
                       (detail.isEmpty() || tile->Detail_Text() == detail);
            },
            "COM-" + std::to_string(board) + " to show " + state.toStdString() + " " +
                detail.toStdString() + " (it shows " + tile->State_Text().toStdString() + " / " +
                tile->Detail_Text().toStdString() + ")");
    }

    QString Counters() { return Window->findChild<QLabel*>("lblCounters")->text(); }

    // The unit log's records, split.
    std::vector<std::vector<std::string>> Log_Records() {
        std::string text;
        Read_Whole_File(Dir.File("units.csv"), text);
        std::vector<std::vector<std::string>> records;
        std::size_t start = text.find('\n') + 1; // after the header
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            records.push_back(production::Split_Unit_Line(text.substr(start, end - start)));
            start = end + 1;
        }
        return records;
    }

    // The serial number a chip's flash holds (4 bytes, big-endian, at 0x1000).
    static long Serial_In(const std::string& flash) {
        long number = 0;
        for (int i = 0; i < 4; ++i)
            number = number * 256 + static_cast<unsigned char>(flash[0x1000 + i]);
        return number;
    }
    static bool Holds_Image(const std::string& flash) {
        for (int a = 0; a < 1024; ++a)
            if (flash[static_cast<std::size_t>(a)] != Image_Byte(a)) return false;
        return true;
    }

    Temp_Dir Dir;
    std::vector<std::string> Controls;
    std::vector<std::unique_ptr<Sim_Process>> Sims;
    Qt_Serial_Port Ports;
    // The real windows, as the program shows them.
    ui::Qt_Modal_Asker Asker;
    std::string Image, Job_Path;
    std::unique_ptr<Production_Window> Window;
    int Chips = 0;
};

TEST_F(Person_Production, TwoBoardsPassAFailedVerifyHandsItsNumberBackAndStopEndsCleanly) {
    Open_Window();
    Wait_For_Tile(1, "Ready");
    Wait_For_Tile(2, "Ready");
    auto* start = Window->findChild<QPushButton*>("cmdStart");
    EXPECT_TRUE(start->isEnabled());
    // The job can't be changed from an operator's window.
    EXPECT_FALSE(Window->findChild<QPushButton*>("cmdOpen_Job")->isVisible());
    EXPECT_FALSE(Window->findChild<QPushButton*>("cmdNew_Job")->isVisible());

    QTest::keyClick(Window.get(), Qt::Key_S, Qt::AltModifier);
    Wait_For_Tile(1, "Insert chip", "waiting for an AT89S52");
    Wait_For_Tile(2, "Insert chip", "waiting for an AT89S52");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(Window->findChild<QCheckBox*>("chkBoard_1")->isEnabled());

    // A good chip on COM-1, then one whose byte 0x0123 never takes on COM-2.
    Control(1, "insert AT89S52");
    Wait_For_Tile(1, "PASS", "serial 1000");
    Control(2, "insert AT89S52 fail-verify-at 0123");
    Wait_For_Tile(2, "FAIL", "verify at 0x0123");
    EXPECT_TRUE(Window->Tile(2)->Note_Text().contains("serial 1001 not used"))
        << Window->Tile(2)->Note_Text().toStdString();
    const std::string first = Take_Out(1);
    const std::string failed = Take_Out(2);
    Wait_For_Tile(1, "Insert chip");
    Wait_For_Tile(2, "Insert chip");

    // The failed unit's number goes to the next unit, on whichever board.
    Control(2, "insert AT89S52");
    Wait_For_Tile(2, "PASS", "serial 1001");
    Control(1, "insert AT89S52");
    Wait_For([&] { return Window->Tile(1)->Note_Text().startsWith("unit 4 passed"); },
             "the second unit on COM-1");
    EXPECT_EQ(Window->Tile(1)->Detail_Text(), "serial 1002");
    EXPECT_TRUE(Counters().startsWith("Passed 3    Failed 1    Yield 75.0 %"))
        << Counters().toStdString();
    const std::string second = Take_Out(2);
    const std::string third = Take_Out(1);

    // The log, the table and the chips say the same.
    const auto records = Log_Records();
    ASSERT_EQ(records.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"COM-1", "1", "1000", "PASS", ""},
        {"COM-2", "2", "1001", "FAIL", "0x0123"},
        {"COM-2", "3", "1001", "PASS", ""},
        {"COM-1", "4", "1002", "PASS", ""},
    };
    auto* table = Window->findChild<QTableWidget*>("tblUnits");
    ASSERT_EQ(table->rowCount(), 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = records[i];
        EXPECT_EQ((std::vector<std::string>{r[1], r[2], r[3], r[7], r[9]}), expected[i]) << i;
        // The newest unit is on top.
        const int row = 3 - static_cast<int>(i);
        EXPECT_EQ(table->item(row, 3)->text().toStdString(), r[3]) << i;
        EXPECT_EQ(table->item(row, 4)->text().toStdString(), r[7]) << i;
    }
    EXPECT_TRUE(Holds_Image(first));
    EXPECT_EQ(Serial_In(first), 1000);
    EXPECT_TRUE(Holds_Image(second));
    EXPECT_EQ(Serial_In(second), 1001);
    EXPECT_TRUE(Holds_Image(third));
    EXPECT_EQ(Serial_In(third), 1002);
    EXPECT_EQ(failed[0x0123], '\xFF'); // the byte that never took
    // The chip's CRC-32 from its read-back, over the image's range: the
    // header's figure (the number lies above the range); none for the chip
    // that failed its verify.
    EXPECT_EQ(records[0][5], Crc_Of_Image_Range(first));
    EXPECT_EQ(records[2][5], Crc_Of_Image_Range(second));
    EXPECT_TRUE(Window->findChild<QLabel*>("lblJob")->text().contains(
        QString::fromStdString("CRC-32 " + records[0][5])))
        << Window->findChild<QLabel*>("lblJob")->text().toStdString();
    EXPECT_EQ(records[1][5], "");

    // The picture for the README, with both boards' last results.
    ASSERT_TRUE(QDir().mkpath(ORVANE_SCREENSHOTS));
    Control(1, "insert AT89S52 fail-verify-at 0200");
    Wait_For_Tile(1, "FAIL", "verify at 0x0200");
    Control(2, "insert AT89S52");
    Wait_For_Tile(2, "PASS", "serial 1003");
    EXPECT_TRUE(Window->grab().save(QString(ORVANE_SCREENSHOTS) + "/production.png"));

    // Stop: each board ends after its running step, with "04"; the log is let go.
    Take_Out(1);
    QTest::keyClick(Window.get(), Qt::Key_T, Qt::AltModifier);
    Wait_For([&] { return !Window->Running(); }, "the run to end");
    EXPECT_TRUE(start->isEnabled());
    for (int board : {1, 2}) {
        const auto sent = Sims[static_cast<std::size_t>(board - 1)]->Commands();
        ASSERT_FALSE(sent.empty()) << board;
        EXPECT_EQ(sent.back(), "04") << board;
    }
    Use_Lock lock;
    Lock_Holder holder;
    std::string reason;
    EXPECT_EQ(lock.Take(Dir.File("units.csv"), "test", {}, holder, reason), Use_Lock::Taken::Yes)
        << reason;
}

// Three boards, two units wanted: a wrong chip on COM-1 is named and parks no
// board; COM-3's cable is pulled while it programs, a lost unit, not a failed
// one; COM-2 serves the count. The chips hold what the log says.
TEST_F(Person_Production, AWrongChipParksNoBoardAndAPulledCableIsALostUnit) {
    Write_Job(Job_Path, 2);
    Open_Window({1, 2, 3});
    Wait_For_Tile(3, "Ready");
    QTest::keyClick(Window.get(), Qt::Key_S, Qt::AltModifier);
    for (int board = 1; board <= 3; ++board)
        Wait_For_Tile(board, "Insert chip", "waiting for an AT89S52");

    Control(1, "insert AT89S51");
    Wait_For_Tile(1, "Wrong chip", "the socket holds 1E5106 (AT89S51), not an AT89S52");
    Control(3, "insert AT89S52");
    Wait_For([&] { return Writes(3) > 0; }, "COM-3 to program");
    Control(3, "unplug");
    Wait_For_Tile(3, "Board lost", "COM-3: the port closed during the unit");
    EXPECT_EQ(Window->Tile(3)->Note_Text(),
              "unit 1 lost; serial 1000 is spent: it may be in the chip");
    EXPECT_EQ(Counters(),
              "Passed 0    Failed 0    Yield -    Mean - s/unit    - units/hour    Lost 1");
    auto* table = Window->findChild<QTableWidget*>("tblUnits");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 4)->text(), "LOST");

    // COM-2 passes twice; the tile of a chip taken out keeps no note of it.
    Control(2, "insert AT89S52");
    Wait_For_Tile(2, "PASS", "serial 1001");
    const std::string first = Take_Out(2);
    Wait_For_Tile(2, "Insert chip");
    EXPECT_EQ(Window->Tile(2)->Note_Text(), "");
    Control(2, "insert AT89S52");
    Wait_For_Tile(2, "PASS", "serial 1002");
    Wait_For([&] { return !Window->Running(); }, "the run to end at its count");
    EXPECT_EQ(Window->Tile(1)->State_Text(), "Ended");
    EXPECT_EQ(Window->Tile(1)->Detail_Text(), "the count has passed");
    EXPECT_TRUE(Counters().startsWith("Passed 2    Failed 0    Yield 100.0 %"))
        << Counters().toStdString();
    const std::string second = Take_Out(2);
    const std::string other = Take_Out(1, 0x1000);

    const auto records = Log_Records();
    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"COM-3", "1000", "", "LOST", ""},
        {"COM-2", "1001", Crc_Of_Image_Range(first), "PASS", ""},
        {"COM-2", "1002", Crc_Of_Image_Range(second), "PASS", ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = records[i];
        EXPECT_EQ((std::vector<std::string>{r[1], r[3], r[5], r[7], r[9]}), expected[i]) << i;
    }
    EXPECT_EQ(records[0][10], "the port closed during the unit (cable pulled or board gone)");
    EXPECT_TRUE(Holds_Image(first));
    EXPECT_EQ(Serial_In(first), 1001);
    EXPECT_TRUE(Holds_Image(second));
    EXPECT_EQ(Serial_In(second), 1002);
    // The header's CRC-32 is the chips' over the same range.
    EXPECT_TRUE(Window->findChild<QLabel*>("lblJob")->text().contains(
        QString::fromStdString("CRC-32 " + Crc_Of_Image_Range(first))));
    // The other chip was asked for its signature, never erased or written.
    EXPECT_EQ(other.size(), 0x1000u);
    EXPECT_TRUE(Erased(other));
    for (const std::string& command : Sims[0]->Commands())
        EXPECT_TRUE(command != "10" && command.rfind("11", 0) != 0) << command;
    // The number the lost unit may have put in its chip is never handed out
    // again.
    std::string state;
    ASSERT_TRUE(Read_Whole_File(Dir.File("units.csv.serial"), state));
    EXPECT_EQ(state.find("free"), std::string::npos) << state;
    EXPECT_EQ(state.find("pending"), std::string::npos) << state;
}

// A board whose chip is in while the count is taken by a unit under way says
// why it waits, and its chip is never touched when that unit passes; no tile
// keeps a note that is no longer true; another job starts from nothing.
TEST_F(Person_Production, AWaitingBoardSaysWhyAndNoTileKeepsANoteThatIsNoLongerTrue) {
    Write_Job(Job_Path, 2);
    Open_Window({1, 3});
    Wait_For_Tile(3, "Ready");
    QTest::keyClick(Window.get(), Qt::Key_S, Qt::AltModifier);
    Wait_For_Tile(1, "Insert chip");
    Wait_For_Tile(3, "Insert chip");

    Control(1, "insert AT89S52 fail-verify-at 0123");
    Wait_For_Tile(1, "FAIL", "verify at 0x0123");
    EXPECT_EQ(Window->Tile(1)->Note_Text(), "Verify Fail!!!.  (serial 1000 not used)");
    // The number goes to COM-3's unit: COM-1 no longer says it is unused.
    Control(3, "insert AT89S52");
    Wait_For_Tile(3, "PASS", "serial 1000");
    EXPECT_EQ(Window->Tile(1)->Note_Text(), "Verify Fail!!!.");
    Take_Out(1);
    Wait_For_Tile(1, "Insert chip");
    EXPECT_EQ(Window->Tile(1)->Note_Text(), "");
    Take_Out(3);
    Wait_For_Tile(3, "Insert chip");
    EXPECT_EQ(Window->Tile(3)->Note_Text(), "");

    // One unit to go: COM-3 programs it; COM-1's chip waits.
    const long before = Writes(3);
    Control(3, "insert AT89S52");
    Wait_For([&] { return Writes(3) > before; }, "COM-3 to program");
    Control(1, "insert AT89S52");
    Wait_For_Tile(1, "Waiting", "waiting: the count is reached");
    Wait_For_Tile(3, "PASS", "serial 1001");
    Wait_For([&] { return !Window->Running(); }, "the run to end at its count");
    EXPECT_EQ(Window->Tile(1)->State_Text(), "Ended");
    EXPECT_TRUE(Counters().startsWith("Passed 2    Failed 1    Yield 66.7 %"))
        << Counters().toStdString();
    EXPECT_TRUE(Erased(Take_Out(1)));
    EXPECT_TRUE(Holds_Image(Take_Out(3)));

    // Another job: no counters, units or notices of this one; its own serial
    // numbers said. Back to the first: its numbers go on.
    const std::string other = Dir.File("other.orvjob");
    Write_Job(other, 0, "other.csv", "1000:4:5000");
    ASSERT_TRUE(Window->Open_Job(QString::fromStdString(other)));
    EXPECT_TRUE(Counters().startsWith("Passed 0    Failed 0    Yield -"))
        << Counters().toStdString();
    EXPECT_EQ(Window->findChild<QTableWidget*>("tblUnits")->rowCount(), 0);
    EXPECT_EQ(Window->findChild<QLabel*>("lblNotice")->text(), "serial numbers start at 5000");
    ASSERT_TRUE(Window->Open_Job(QString::fromStdString(Job_Path)));
    EXPECT_EQ(Window->findChild<QLabel*>("lblNotice")->text(),
              QString::fromStdString("serial numbers go on from 1002 (" +
                                     Dir.File("units.csv.serial") + ")"));
}

// Before Start each tile says what keeps it from starting, and nothing reaches
// a board: an image changed since the job was made, a port with no device.
TEST_F(Person_Production, WhatKeepsARunFromStartingIsOnTheTilesBeforeStart) {
    ASSERT_TRUE(Write_Whole_File(Image, Hex_Text(512)));
    Ports.Map_Slot(2, Dir.File("no-such-device"));
    Open_Window();
    Wait_For_Tile(2, "No device");
    Wait_For_Tile(1, "Job refused");
    EXPECT_TRUE(Window->Tile(1)->Detail_Text().startsWith(
        "the image changed since the job was made: file checksum "))
        << Window->Tile(1)->Detail_Text().toStdString();
    EXPECT_TRUE(Window->Tile(2)->Detail_Text().startsWith("COM-2: no device"))
        << Window->Tile(2)->Detail_Text().toStdString();
    EXPECT_FALSE(Window->findChild<QPushButton*>("cmdStart")->isEnabled());
    QTest::keyClick(Window.get(), Qt::Key_S, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_FALSE(Window->Running());
    for (auto& sim : Sims)
        EXPECT_TRUE(sim->Commands().empty());

    // The image made right again: the tile is ready without a restart.
    ASSERT_TRUE(Write_Whole_File(Image, Hex_Text(1024)));
    Wait_For_Tile(1, "Ready", {});

    // A job whose steps program and never read back is refused on the tiles.
    std::string text;
    ASSERT_TRUE(Read_Whole_File(Job_Path, text));
    std::string unverified = text;
    unverified.replace(unverified.find("steps = erase,blank,program,verify"), 34,
                       "steps = erase,blank,program");
    ASSERT_TRUE(Write_Whole_File(Job_Path, unverified));
    ASSERT_TRUE(Window->Open_Job(QString::fromStdString(Job_Path)));
    Wait_For_Tile(1, "Job refused");
    EXPECT_EQ(Window->Tile(1)->Detail_Text(),
              "the steps erase,blank,program program the chip and never read it back: a unit "
              "passes only once its chip has been read back; add the verify step "
              "(erase,blank,program,verify)");
    EXPECT_FALSE(Window->findChild<QPushButton*>("cmdStart")->isEnabled());
    ASSERT_TRUE(Write_Whole_File(Job_Path, text));

    // A job for a chip that is not offered can't be read: that is on the
    // tiles too, not only in the notice.
    text.replace(text.find("chip = AT89S52"), 14, "chip = AT89X99");
    ASSERT_TRUE(Write_Whole_File(Job_Path, text));
    QTimer::singleShot(200, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    EXPECT_FALSE(Window->Open_Job(QString::fromStdString(Job_Path)));
    Wait_For_Tile(1, "Job refused");
    EXPECT_TRUE(Window->Tile(1)->Detail_Text().contains("AT89X99"))
        << Window->Tile(1)->Detail_Text().toStdString();
    EXPECT_FALSE(Window->findChild<QPushButton*>("cmdStart")->isEnabled());
    for (auto& sim : Sims)
        EXPECT_TRUE(sim->Commands().empty());
}

// Closing while the run goes on asks, as the main window does; Yes stops the
// run after its step and closes.
TEST_F(Person_Production, ClosingWhileItRunsAsksAndYesStopsThenCloses) {
    Open_Window();
    Wait_For_Tile(1, "Ready");
    Window->Start();
    Wait_For_Tile(1, "Insert chip");
    QString asked;
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    Window->close();
    EXPECT_EQ(asked, ui::Stop_Production_Question);
    Wait_For([&] { return !Window->isVisible(); }, "the window to close");
    EXPECT_FALSE(Window->Running());
}

} // namespace
} // namespace orvane::testing
