#include "cli/gang.h"

#include "cli/job.h"
#include "cli/terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orvane::cli {

namespace {

// Takes every whole line off the front of `buffer`, in order.
void Take_Lines(QByteArray& buffer, const std::function<void(const QByteArray&)>& each) {
    qsizetype nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(nl);
        buffer.remove(0, nl + 1);
        each(line);
    }
}

// One board of the gang: the child process that runs the command on its
// port. Its progress is passed on, tagged with the port; its result is kept
// for the table at the end.
class Gang_Board {
  public:
    Gang_Board(const Job& job, const Port_Choice& port, Console& console,
               std::function<void()> ended);
    void Start();
    // Passes a signal that asked the gang to stop on to the board's process.
    void Pass_Signal(int signal_number);
    int Exit() const { return Exit_; }
    // The port's result event and its line in the table.
    QJsonObject Report();

  private:
    std::string Tag() const { return "[" + Port_ + "] "; }
    void Forward(const QByteArray& line);
    void Pass_Error(const QByteArray& line);
    void End(int code);

    const std::string Port_;
    QStringList Arguments_;
    std::vector<std::string> Said_; // the warnings this process has given already
    Console& Console_;
    std::function<void()> Ended_;
    QProcess Process_;
    QElapsedTimer Clock_;
    QByteArray Out_, Err_;
    QJsonObject Result_;
    bool Has_Result_ = false, Done_ = false;
    int Exit_ = Exit_No_Board;
    double Seconds_ = 0;
};

Gang_Board::Gang_Board(const Job& job, const Port_Choice& port, Console& console,
                       std::function<void()> ended)
    : Port_(port.Text), Console_(console), Ended_(std::move(ended)) {
    // Every child reads the same settings file: its warnings are said once,
    // by this process, not again for each port.
    for (const std::string& warning : job.Warnings)
        Said_.push_back("orvane-cli: warning: " + warning);
    for (const std::string& a : Child_Arguments(job.Opt, job.Chip, Port_))
        Arguments_ << Q(a);
    QObject::connect(&Process_, &QProcess::readyReadStandardOutput, &Process_, [this] {
        Out_ += Process_.readAllStandardOutput();
        Take_Lines(Out_, [this](const QByteArray& line) { Forward(line); });
    });
    QObject::connect(&Process_, &QProcess::readyReadStandardError, &Process_, [this] {
        Err_ += Process_.readAllStandardError();
        Take_Lines(Err_, [this](const QByteArray& line) { Pass_Error(line); });
    });
    QObject::connect(&Process_, &QProcess::finished, &Process_,
                     [this](int code, QProcess::ExitStatus status) {
                         End(status == QProcess::NormalExit ? code : Exit_No_Board);
                     });
    QObject::connect(&Process_, &QProcess::errorOccurred, &Process_,
                     [this](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) End(Exit_No_Board);
                     });
#ifndef _WIN32
    // A process group of its own: a Ctrl-C at the terminal reaches the gang
    // alone, which passes it on once (a second one would end the board's run
    // before its end command).
    Process_.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

void Gang_Board::Pass_Signal(int signal_number) {
#ifndef _WIN32
    if (Process_.state() != QProcess::NotRunning && Process_.processId() > 0)
        ::kill(static_cast<pid_t>(Process_.processId()), signal_number);
#else
    (void)signal_number; // a console's Ctrl-C reaches every process in it
#endif
}

void Gang_Board::Start() {
    Clock_.start();
    Process_.start(QCoreApplication::applicationFilePath(), Arguments_);
}

void Gang_Board::Forward(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) return;
    QJsonObject o = doc.object();
    const QString event = o.value("event").toString();
    if (event == "warning") return;
    if (event == "result") {
        Result_ = o;
        Has_Result_ = true;
        return;
    }
    if (Console_.Json()) {
        o["port"] = Q(Port_);
        Console_.Event(o);
    } else if (event == "status") {
        Console_.Info(Tag() + o.value("text").toString().toStdString());
    }
}

void Gang_Board::Pass_Error(const QByteArray& line) {
    if (std::find(Said_.begin(), Said_.end(), line.toStdString()) != Said_.end()) return;
    Write_Out(stderr, Tag() + line.toStdString() + "\n");
}

void Gang_Board::End(int code) {
    if (Done_) return;
    Done_ = true;
    Exit_ = code;
    Seconds_ = static_cast<double>(Clock_.elapsed()) / 1000.0;
    Ended_();
}

QJsonObject Gang_Board::Report() {
    if (!Out_.isEmpty()) Forward(Out_);
    const std::string crc = Result_.value("crc32").toString().toStdString();
    // The CRC says its range, as every CRC the program shows does.
    const std::string crc_end = Result_.value("crc_end").toString().toStdString();
    const std::string shown_crc = crc.empty()       ? "-"
                                  : crc_end.empty() ? crc
                                                    : crc + " over 0000-" + crc_end;
    std::string detail = Result_.value("status").toString().toStdString();
    if (detail.empty()) detail = Result_.value("error").toString().toStdString();
    if (!Has_Result_ && detail.empty()) detail = "no result from the child process";
    QJsonObject line{{"event", "port_result"}, {"port", Q(Port_)},   {"ok", Exit_ == Exit_Ok},
                     {"exit", Exit_},          {"time_s", Seconds_}, {"crc32", Q(crc)},
                     {"crc_end", Q(crc_end)},  {"status", Q(detail)}};
    if (Result_.contains("mismatch")) line["mismatch"] = Result_.value("mismatch");
    // Written with the read-back left out: not known good, so not "OK".
    const bool unverified = Result_.contains("verified") && !Result_.value("verified").toBool();
    if (unverified) line["verified"] = false;
    Console_.Event(line);
    const std::string result = Exit_ != Exit_Ok ? "FAIL " + std::to_string(Exit_)
                               : unverified     ? std::string("WRITTEN")
                                                : std::string("OK");
    char text[400];
    std::snprintf(text, sizeof text, "%-24s %-7s %6.1f s  %-22s  %s", Port_.c_str(), result.c_str(),
                  Seconds_, shown_crc.c_str(), detail.c_str());
    if (!Console_.Quiet())
        Console_.Info(text);
    else if (Exit_ != Exit_Ok && !Console_.Json())
        Console_.Trace(text);
    return line;
}

// The table of every port's result and the gang's own result; answers the
// highest exit code.
int Report_Gang(const Job& job, Console& console,
                const std::vector<std::unique_ptr<Gang_Board>>& boards) {
    char header[200];
    std::snprintf(header, sizeof header, "%-24s %-7s %8s  %-22s  %s", "PORT", "RESULT", "TIME",
                  "CRC-32", "STATUS");
    console.Info(header);
    int worst = Exit_Ok;
    QJsonArray ports;
    for (const auto& board : boards) {
        ports.append(board->Report());
        worst = std::max(worst, board->Exit());
    }
    const auto failed = std::count_if(boards.begin(), boards.end(),
                                      [](const auto& board) { return board->Exit() != Exit_Ok; });
    if (worst != Exit_Ok && !console.Json())
        console.Error(job.Opt.Command + " failed on " + std::to_string(failed) + " of " +
                      std::to_string(boards.size()) + " boards");
    console.Event(QJsonObject{{"event", "result"},
                              {"command", Q(job.Opt.Command)},
                              {"ok", worst == Exit_Ok},
                              {"exit", worst},
                              {"ports", ports}});
    return worst;
}

} // namespace

int Run_Gang(const Job& job, Console& console) {
    QEventLoop loop;
    int running = static_cast<int>(job.Ports.size());
    std::vector<std::unique_ptr<Gang_Board>> boards;
    for (const Port_Choice& port : job.Ports)
        boards.push_back(std::make_unique<Gang_Board>(job, port, console, [&] {
            if (--running == 0) loop.quit();
        }));
    for (auto& board : boards)
        board->Start();
    // A signal that stops the gang stops every board, each after its current
    // exchange; so does a closed output, passed on as SIGTERM (the boards'
    // own outputs are still read).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!Interrupted()) return;
        watch.stop();
        const int passed = Output_Closed() ? SIGTERM : Interrupt_Signal_Number();
        for (auto& board : boards)
            board->Pass_Signal(passed);
    });
    watch.start(100);
    if (running > 0) loop.exec();
    return Report_Gang(job, console, boards);
}

} // namespace orvane::cli
