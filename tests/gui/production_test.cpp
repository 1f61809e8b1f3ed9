// The production window from the main window: the job the main window's
// chip, file, steps and lock bits make, and the main window locked while the
// production window is open; and orvane --production as an operator starts it.

#include "window_rig.h"

#include "production/job_file.h"
#include "ui/production_window.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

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
