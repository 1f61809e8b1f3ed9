// The production window from the main window: the job the main window's
// chip, file, steps and lock bits make, and the main window locked while the
// production window is open; and orvane --production as an operator starts it.

#include "window_rig.h"

#include "base/image_sums.h"
#include "operations/image_file.h"
#include "production/job_file.h"
#include "production/unit_log.h"
#include "ui/production_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>

namespace orvane::testing {
namespace {

class Production_From_Window : public Window_Rig {
  protected:
    bool Job(production::Job_File& job, std::string& error) {
        return Window->Job_From_Window(job, error);
    }
    void Tick(std::initializer_list<const char*> boxes, bool on) {
        for (const char* name : boxes)
            Check(name)->setChecked(on);
    }
};

TEST_F(Production_From_Window, TheMainWindowsChipFileStepsAndLockBitsMakeTheJob) {
    Open("AT89S52");
    production::Job_File job;
    std::string error;
    // No file: a job programs a file.
    EXPECT_FALSE(Job(job, error));
    EXPECT_NE(error.find("Load the image file"), std::string::npos) << error;

    const std::string hex = Write_Hex(256);
    Load(hex);
    Tick({"chkDetect_ID", "chkErase_Chip", "chkBlank_Check", "chkProgram_Code", "chkVerify_Code",
          "chkLock_Bit", "chkLock_Bit1", "chkLock_Bit2", "chkLock_Bit3"},
         false);
    EXPECT_FALSE(Job(job, error));
    EXPECT_NE(error.find("Tick the steps"), std::string::npos) << error;

    Tick({"chkErase_Chip", "chkProgram_Code", "chkVerify_Code", "chkLock_Bit"}, true);
    EXPECT_FALSE(Job(job, error));
    EXPECT_NE(error.find("no lock bit"), std::string::npos) << error;

    Tick({"chkLock_Bit1", "chkLock_Bit2"}, true);
    ASSERT_TRUE(Job(job, error)) << error;
    EXPECT_EQ(job.Chip, "AT89S52");
    EXPECT_EQ(job.Image, QFileInfo(QString::fromStdString(hex)).absoluteFilePath().toStdString());
    EXPECT_EQ(job.Format, "hex");
    EXPECT_EQ(job.Steps.Names(), "erase,program,verify,lock");
    EXPECT_EQ(job.Lock_Level, 2);

    // An edit in the code buffer that is not in the file makes no job.
    Application().State.Buffer.Edited = true;
    EXPECT_FALSE(Job(job, error));
    EXPECT_NE(error.find("save them first"), std::string::npos) << error;
}

TEST_F(Production_From_Window, TheMainWindowIsLockedWhileProductionIsOpen) {
    Open("AT89S52");
    Action("mnuFile_Production")->trigger();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    EXPECT_TRUE(production->isVisible());
    EXPECT_FALSE(Window->isEnabled());
    // The main window's board is ticked; with no job, Start waits.
    ASSERT_NE(production->Tile(1), nullptr);
    EXPECT_EQ(production->Tile(1)->State_Text(), "No job");
    EXPECT_FALSE(production->findChild<QPushButton*>("cmdStart")->isEnabled());
    EXPECT_TRUE(production->findChild<QPushButton*>("cmdOpen_Job")->isVisible());

    // A run takes the main window's board; closing gives it back, connected.
    production::Job_File job;
    job.Chip = "AT89S52";
    job.Image = "code.hex";
    job.Steps = {Step::Erase, Step::Program, Step::Verify};
    job.Log = "units.csv";
    std::string error;
    const std::string job_path = Dir.File("line.orvjob");
    ASSERT_TRUE(production::Record_Image(job, Write_Hex(64), error)) << error;
    ASSERT_TRUE(production::Write_Job_File(job_path, job, error)) << error;
    ASSERT_TRUE(production->Open_Job(QString::fromStdString(job_path)));
    ASSERT_TRUE(Application().Port.Is_Open());
    production->Start();
    EXPECT_TRUE(production->Running());
    EXPECT_FALSE(Application().Port.Is_Open());
    production->Stop();
    for (int i = 0; i < 500 && production->Running(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(production->Running());
    production->close();
    EXPECT_TRUE(Window->isEnabled());
    EXPECT_TRUE(Application().Port.Is_Open());
    EXPECT_EQ(Application().State.Com_Port, 1);
}

// A job made from the window reads back what it programs: with Option >
// "Verify after program" on, a job of Program Code alone gets the verify
// step; with it off it is refused. Saved under a name typed without its
// extension, it is a .orvjob file; its image's CRC-32 is the Buffer line's.
TEST_F(Production_From_Window, ANewJobReadsBackWhatItProgramsAndIsAnOrvjobFile) {
    ASSERT_NO_FATAL_FAILURE(Open("AT89S52"));
    const std::string hex = Write_Hex(256);
    Load(hex);
    Tick({"chkDetect_ID", "chkErase_Chip", "chkBlank_Check", "chkProgram_Code", "chkVerify_Code",
          "chkLock_Bit"},
         false);
    Tick({"chkErase_Chip", "chkProgram_Code"}, true);
    QAction* verify_after = Action("mnuOption_Verify_After_Program");
    verify_after->setChecked(false);
    production::Job_File job;
    std::string error;
    EXPECT_FALSE(Job(job, error));
    EXPECT_EQ(error, "Program Code is ticked without Verify Code, and Option > Verify after "
                     "program is off: a production unit passes only once its chip has been read "
                     "back. Tick Verify Code, or turn Verify after program on.");
    verify_after->setChecked(true);
    ASSERT_TRUE(Job(job, error)) << error;
    EXPECT_EQ(job.Steps.Names(), "erase,program,verify");

    // New Job from Window: the serial field, then Save under "line".
    Action("mnuFile_Production")->trigger();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    const auto answer_all = Asker.Modal;
    QString steps_shown;
    Asker.Modal = [&](QDialog& dialog) {
        if (dialog.objectName() != "frmNew_Job") return answer_all(dialog);
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().startsWith("erase")) steps_shown = label->text();
        dialog.findChild<QLineEdit*>("txtSerial")->setText("0x1FF0:4:1000");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    };
    Save_Answer = QString::fromStdString(Dir.File("line"));
    production->New_Job_From_Window();
    EXPECT_EQ(steps_shown, "erase,program,verify");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("; ").toStdString();
    const std::string made = Dir.File("line.orvjob");
    EXPECT_EQ(production->Job_Path().toStdString(), made);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Dir.File("line"))));
    production::Job_File read;
    ASSERT_TRUE(production::Read_Job_File(made, read, error)) << error;
    EXPECT_EQ(read.Steps.Names(), "erase,program,verify");
    EXPECT_EQ(read.Serial, "0x1FF0:4:1000");

    // The header's CRC-32 is the Buffer line's figure over the Buffer line's
    // range, said with its range; the file's checksum is not called that.
    const QRegularExpression crc_over("CRC-32 ([0-9A-F]{8}) over 0000-([0-9A-F]{4})");
    const QString header = production->findChild<QLabel*>("lblJob")->text();
    const QRegularExpressionMatch shown = crc_over.match(header);
    ASSERT_TRUE(shown.hasMatch()) << header.toStdString();
    const QString buffer = QString::fromStdString(Buffer_Text(Application().State));
    EXPECT_TRUE(buffer.contains(shown.captured(1))) << buffer.toStdString();
    EXPECT_TRUE(buffer.contains("0000-" + shown.captured(2))) << buffer.toStdString();
    EXPECT_EQ(shown.captured(2), "00FF");
    EXPECT_FALSE(header.contains(QString::fromStdString(Hex32(read.Image_Crc32))))
        << header.toStdString();

    // Saved again under the same name: asked, as the file dialog would have.
    QStringList asked;
    Asker.Modal = [&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            asked << box->text();
            return dialog.reject(); // No
        }
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        dialog.reject(); // No: the person gives up
    };
    production->New_Job_From_Window();
    EXPECT_EQ(asked, QStringList{"line.orvjob exists already. Replace it?"});
    Asker.Modal = answer_all;
}

// A job on the main window's board, written to the temp folder, opened in
// the production window and started.
void Start_A_Run(Window_Rig& rig, ui::Production_Window& production, const std::string& job_path,
                 const std::string& hex) {
    production::Job_File job;
    job.Chip = "AT89S52";
    job.Image = hex;
    job.Steps = {Step::Erase, Step::Program, Step::Verify};
    job.Log = "units.csv";
    std::string error;
    ASSERT_TRUE(production::Record_Image(job, hex, error)) << error;
    ASSERT_TRUE(production::Write_Job_File(job_path, job, error)) << error;
    ASSERT_TRUE(production.Open_Job(QString::fromStdString(job_path)));
    production.Start();
    ASSERT_TRUE(production.Running());
    (void)rig;
}

bool Wait_Until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        QTest::qWait(20);
    return done();
}

// A close answered Yes stops the run and closes, every time; Stop alone never
// closes; the main window closed during a run takes the production window
// along. The main window's board comes back connected, with no notice.
TEST_F(Production_From_Window, ClosingWhileItRunsWorksEveryTimeAndTakesTheMainWindowAlong) {
    ASSERT_NO_FATAL_FAILURE(Open("AT89S52"));
    const std::string hex = Write_Hex(64);
    Action("mnuFile_Production")->trigger();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    const std::string job = Dir.File("line.orvjob");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) Action("mnuFile_Production")->trigger();
        ASSERT_TRUE(production->isVisible());
        ASSERT_NO_FATAL_FAILURE(Start_A_Run(*this, *production, job, hex));
        Messages.clear();
        production->close(); // answered Yes
        EXPECT_EQ(Messages, QStringList{ui::Stop_Production_Question});
        ASSERT_TRUE(Wait_Until([&] { return !production->isVisible(); }));
        EXPECT_FALSE(production->Running());
        EXPECT_TRUE(Window->isVisible());
        EXPECT_TRUE(Window->isEnabled());
        EXPECT_TRUE(Application().Port.Is_Open());
        EXPECT_TRUE(Alerts.isEmpty()) << Alerts.join("; ").toStdString();
    }

    // Stop alone ends the run; the window stays.
    Action("mnuFile_Production")->trigger();
    ASSERT_NO_FATAL_FAILURE(Start_A_Run(*this, *production, job, hex));
    production->Stop();
    ASSERT_TRUE(Wait_Until([&] { return !production->Running(); }));
    QTest::qWait(100);
    EXPECT_TRUE(production->isVisible());

    // The main window closed during a run: asked in the production window,
    // and Yes closes both once the run has stopped.
    production->Start();
    ASSERT_TRUE(production->Running());
    Messages.clear();
    Window->close();
    EXPECT_EQ(Messages, QStringList{ui::Stop_Production_Question});
    ASSERT_TRUE(Wait_Until([&] { return !production->isVisible() && !Window->isVisible(); }));
    EXPECT_FALSE(production->Running());
    EXPECT_TRUE(Alerts.isEmpty()) << Alerts.join("; ").toStdString();
}

// A serial-number state at odds with the log (a passed number offered as
// free): Start says both facts and asks; No starts nothing, Yes rebuilds the
// state from the log and says so.
TEST_F(Production_From_Window, StartOffersToRebuildASerialStateAtOddsWithTheLog) {
    ASSERT_NO_FATAL_FAILURE(Open("AT89S52"));
    Action("mnuFile_Production")->trigger();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    production::Job_File job;
    job.Chip = "AT89S52";
    job.Steps = {Step::Erase, Step::Program, Step::Verify};
    job.Serial = "0x1FF0:4:1000";
    job.Log = "units.csv";
    std::string error;
    const std::string job_path = Dir.File("line.orvjob");
    job.Image = Write_Hex(64);
    ASSERT_TRUE(production::Record_Image(job, job.Image, error)) << error;
    ASSERT_TRUE(production::Write_Job_File(job_path, job, error)) << error;
    const std::string log = Dir.File("units.csv"), state = log + ".serial";
    const std::string edited =
        "orvane-cli serial numbers\nfield 0x1FF0:4:1000:1:be\nnext 1001\nfree 1000\n";
    {
        QFile units(QString::fromStdString(log)), serial(QString::fromStdString(state));
        ASSERT_TRUE(units.open(QIODevice::WriteOnly) && serial.open(QIODevice::WriteOnly));
        units.write(QByteArray::fromStdString(
            production::Unit_Log_Header() +
            "\r\n2026-05-04T09:15:02+02:00,COM-1,1,1000,1E5206,,\"erase,program,verify\",PASS,"
            "1.00,,\r\n"));
        serial.write(QByteArray::fromStdString(edited));
    }
    ASSERT_TRUE(production->Open_Job(QString::fromStdString(job_path)));
    const QString refused = QString::fromStdString(state + " says serial 1000 is free, but " + log +
                                                   " lists 1000 as PASS (unit 1)");
    // Said when the job opens, too.
    EXPECT_TRUE(production->findChild<QLabel*>("lblNotice")->text().contains(refused));

    const auto answer_all = Asker.Modal;
    QStringList asked;
    Asker.Modal = [&](QDialog& dialog) {
        if (dialog.objectName() != "msgRepair_Serial_State") return answer_all(dialog);
        asked << qobject_cast<QMessageBox*>(&dialog)->text();
        dialog.reject(); // No
    };
    production->Start();
    Asker.Modal = answer_all;
    EXPECT_EQ(asked, QStringList{refused + "; Start offers to rebuild it from the log.\n\n" +
                                 ui::Repair_Serial_Question});
    EXPECT_FALSE(production->Running());
    QFile kept(QString::fromStdString(state));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(), edited);
    kept.close();

    production->Start(); // answered Yes
    ASSERT_TRUE(production->Running());
    EXPECT_TRUE(
        production->findChild<QLabel*>("lblNotice")
            ->text()
            .contains(QString::fromStdString(state + " is rebuilt from " + log + " as asked (") +
                      refused + ")"))
        << production->findChild<QLabel*>("lblNotice")->text().toStdString();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(),
              "orvane-cli serial numbers\nfield 0x1FF0:4:1000:1:be\nnext 1001\n");
    production->Stop();
    ASSERT_TRUE(Wait_Until([&] { return !production->Running(); }));
}

struct Board_Gone {
    const char* Name;
    const char* Control; // to the simulator's control pipe after the pass
    const char* Tile;    // what the board's tile says then
    const char* Status;  // how the main window's status bar begins after the close
    // The device node went with the cable, as a USB adapter's does (the
    // pseudo-terminal's own name may already be another test's board).
    bool Node_Gone = false;
};
class Closing_After_The_Board_Went : public Production_From_Window,
                                     public ::testing::WithParamInterface<Board_Gone> {};

// The main window takes back the board it lent to the run: one that went
// silent, or whose cable was pulled, is said on the status bar, never in a
// notice.
TEST_P(Closing_After_The_Board_Went, RaisesNoNotice) {
    const Board_Gone& c = GetParam();
    const std::string fifo = Dir.File("board.fifo");
    ASSERT_NO_FATAL_FAILURE(Open("AT89S52", {"--control", fifo}));
    const std::string hex = Write_Hex(64);
    Action("mnuFile_Production")->trigger();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start_A_Run(*this, *production, Dir.File("line.orvjob"), hex));
    // The chip in the socket passes; then the board answers no more.
    ASSERT_TRUE(Wait_Until([&] { return production->Tile(1)->State_Text() == "PASS"; }));
    {
        QFile control(QString::fromStdString(fifo));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        control.write((std::string(c.Control) + "\n").c_str());
    }
    ASSERT_TRUE(Wait_Until([&] { return production->Tile(1)->State_Text() == c.Tile; }));
    if (c.Node_Gone) Port->Map_Slot(1, Dir.File("ttyUSB0"));
    production->close(); // answered Yes
    ASSERT_TRUE(Wait_Until([&] { return !production->isVisible(); }));
    ASSERT_TRUE(Wait_Until([&] { return Panel2().startsWith(c.Status); }))
        << Panel2().toStdString();
    EXPECT_TRUE(Alerts.isEmpty()) << Alerts.join("; ").toStdString();
    // No notice but the close's own question, if the run was still going.
    Messages.removeAll("Production is running. Stop it after the running step and close?");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("; ").toStdString();
    EXPECT_TRUE(Window->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, Closing_After_The_Board_Went,
                         ::testing::Values(Board_Gone{"Silent", "silent", "No answer",
                                                      "Programmer not found!!!."},
                                           Board_Gone{"Unplugged", "unplug", "Board lost",
                                                      "Can't to open port!!!", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

const QString Program = QString(ORVANE_BIN_DIR) + "/orvane";

TEST(Orvane_Production, AnOperatorsWindowOpensOnItsJobAndEndsOnSigterm) {
    Temp_Dir dir;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(Program, {"--production", "job.orvjob", "code.hex"});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().contains("runs its job's image"));
    }
    Sim_Process sim({"--chip", "none"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(Program, {"--production", QString::fromStdString(dir.File("missing.orvjob")),
                            "--com", "1=" + QString::fromStdString(sim.Path()), "--config",
                            QString::fromStdString(dir.File("settings.kov"))});
    ASSERT_TRUE(process.waitForStarted());
    QTest::qWait(1500);
    EXPECT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Nothing reached the board: the job could not be read.
    EXPECT_TRUE(sim.Commands().empty());
}

} // namespace
} // namespace orvane::testing
