// The orvane program as a person starts it: its options, the missing display
// and the simulated board.

#include "window_rig.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace orvane::testing {
namespace {

const QString Program = QString(ORVANE_BIN_DIR) + "/orvane";

struct Run_Result {
    int Status;
    QString Out, Err;
};

Run_Result Run_Program(const QStringList& args,
                       QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(Program, args);
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(Orvane_Program, AnswersItsOptions) {
    const Run_Result version = Run_Program({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "orvane 2.0.0\n");

    const Run_Result help = Run_Program({"--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* option : {"--simulate[=CHIP]", "--com N=PATH", "--config FILE", "--version"})
        EXPECT_TRUE(help.Out.contains(option)) << option;

    const struct {
        QStringList Args;
        const char* Complaint;
    } wrong[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--simulate=AT89X99"}, "unknown chip 'AT89X99'"},
        {{"--com", "9=/dev/ttyS0"}, "--com wants N=PATH"},
        {{"--com", "1"}, "--com wants N=PATH"},
        {{"--config"}, "--config needs a value"},
    };
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& run : wrong) {
        const Run_Result result = Run_Program(run.Args, env);
        EXPECT_EQ(result.Status, 2) << run.Args.join(' ').toStdString();
        EXPECT_TRUE(result.Err.contains(run.Complaint)) << result.Err.toStdString();
    }
}

TEST(Orvane_Program, SaysSoInOneLineWhenThereIsNoDisplay) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const Run_Result result = Run_Program({"--simulate"}, env);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "orvane: no display found; run it on a desktop, or under a virtual "
                          "one: xvfb-run ./scripts/run\n");
}

TEST(Orvane_Program, GoesOnWhenItsOutputIsAPipeNobodyReads) {
    // Standard error into a pipe whose reader has gone: what is written there
    // is lost, and the program ends as it would have (here: no display, 1),
    // not killed by SIGPIPE.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([write_end = ends[1]] { ::dup2(write_end, 2); });
    process.start(Program, {"--simulate"});
    EXPECT_TRUE(process.waitForFinished(20000));
    ::close(ends[1]);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
}

// Starts the program offscreen, lets it come up, ends it with SIGTERM as a
// session would, and answers the settings file it left.
QStringList Run_Until_Sigterm(const QStringList& args, const QString& config) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(Program, args + QStringList{"--config", config});
    EXPECT_TRUE(process.waitForStarted(10000));
    QTest::qWait(2500);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(15000)) << "still running";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    QFile file(config);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split("\r\n");
}

// A settings file of a last run that chose the AT89S52 and COM `port`.
void Write_Settings(const QString& config, const char* port) {
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\nCOM PORT =  ") + port +
               "\r\nDEVICE =  5\r\nAUTO-RELOAD FILE = 1\r\nDETECT ID =  0\r\n"
               "ERASE CHIP =  0\r\nBLANK CHECK =  0\r\nPROGRAM CODE =  0\r\n"
               "DETECT ID =  0\r\nWRITE CONFIG =  0\r\nWRITE LOCK BIT =  0\r\n"
               "LOCK BIT-1 =  0\r\nLOCK BIT-2 =  0\r\nLOCK BIT-3 =  0\r\n\r\n");
}

TEST(Orvane_Program, SimulateConnectsAtStartAndEndsCleanlyOnSigterm) {
    // The last run chose the AT89S52 and no port (the board goes on the first
    // free slot), or COM-3 (the board goes there, as the settings name it).
    for (const char* port : {"0", "3"}) {
        SCOPED_TRACE(port);
        Temp_Dir dir;
        const QString config = QString::fromStdString(dir.File("settings.kov"));
        Write_Settings(config, port);
        const QStringList lines = Run_Until_Sigterm({"--simulate"}, config);
        ASSERT_GE(lines.size(), 15);
        // The simulated board was opened at start-up.
        if (QString(port) == "0")
            EXPECT_NE(lines[1], "COM PORT =  0");
        else
            EXPECT_EQ(lines[1], QString("COM PORT =  ") + port);
        EXPECT_EQ(lines[2], "DEVICE =  5");
    }
}

TEST(Orvane_Program, LoadsTheFileNamedOnItsCommandLine) {
    // A binary image: loaded at start-up and remembered as the file of the run.
    Temp_Dir dir;
    const QString config = QString::fromStdString(dir.File("settings.kov"));
    Write_Settings(config, "0");
    const QString image = QString::fromStdString(dir.File("blink.bin"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x02\x00\x11\x32", 4).repeated(64));
    }
    const QStringList lines = Run_Until_Sigterm({"--simulate", image}, config);
    ASSERT_GE(lines.size(), 15);
    EXPECT_EQ(lines[14], image);
}

TEST(Orvane_Program, EndsCleanlyWhileANoticeWaitsForItsOk) {
    // No settings file: start-up waits on its message when SIGTERM comes.
    Temp_Dir dir;
    const QString config = QString::fromStdString(dir.File("settings.kov"));
    const QStringList lines = Run_Until_Sigterm({"--simulate=AT89S2051"}, config);
    ASSERT_GE(lines.size(), 15);
    EXPECT_EQ(lines[2], "DEVICE =  0");
}

TEST(Orvane_Program, EndsOnSigtermOrSighupWhileTheBoardIsAskedAndNoNoticeHoldsIt) {
    // The last run's port holds a board that never answers: start-up waits
    // for its "90" when the signal comes, and the notice that no board
    // answered would come up after it.
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        Temp_Dir dir;
        const QString config = QString::fromStdString(dir.File("settings.kov"));
        Write_Settings(config, "1");
        Sim_Process sim({"--silent"});
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(Program,
                      {"--com", QString::fromStdString("1=" + sim.Path()), "--config", config});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(sim.Wait_For_Command("90", 10000));
        ::kill(static_cast<pid_t>(process.processId()), signal_number);
        EXPECT_TRUE(process.waitForFinished(15000)) << "still running";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // The notice went to standard error, the settings to their file.
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                        .contains("orvane: The programmer board not found."));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(file.readAll()).split("\r\n").value(1), "COM PORT =  1");
        if (process.state() != QProcess::NotRunning) process.kill();
    }
}

} // namespace
} // namespace orvane::testing
