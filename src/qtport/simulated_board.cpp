/*
 * Launches the simulator as a child process and takes the device path from the first line of its
 * standard output. Start ends any earlier child, finds the program, launches it, then waits for
 * the process to start and for a whole line to arrive, each with its own time limit. Failures
 * after the launch go through Stop, so a false answer leaves no process and an empty path.
 */
#include "qtport/simulated_board.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace orvane {

Simulated_Board::~Simulated_Board() {
    Stop();
}

void Simulated_Board::Stop() {
    if (Process_ == nullptr) return;
    if (Process_->state() != QProcess::NotRunning) {
        Process_->terminate();
        // terminate is only a request. A child still there after 3 seconds is killed, and the
        // second wait lets it end before its QProcess is deleted.
        if (!Process_->waitForFinished(3000)) {
            Process_->kill();
            Process_->waitForFinished(3000);
        }
    }
    delete Process_;
    Process_ = nullptr;
    Path_.clear();
}

std::string Simulated_Board::Find_Program() {
    const QString name = QStringLiteral("orvane-board-sim");
    // applicationDirPath needs an application object; without one only PATH is searched.
    if (QCoreApplication::instance() != nullptr) {
        const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath().toStdString();
    }
    return QStandardPaths::findExecutable(name).toStdString();
}

bool Simulated_Board::Start(const std::string& chip, std::string& reason,
                            const std::vector<std::string>& extra_args) {
    Stop();
    reason.clear();
    const std::string program = Find_Program();
    if (program.empty()) {
        reason = "orvane-board-sim was not found beside the program or on PATH.";
        return false;
    }
    QStringList args;
    if (!chip.empty()) args << "--chip" << QString::fromStdString(chip);
    for (const std::string& arg : extra_args)
        args << QString::fromStdString(arg);
    Process_ = new QProcess;
    Process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process_->setReadChannel(QProcess::StandardOutput);
    Process_->start(QString::fromStdString(program), args, QIODevice::ReadOnly);
    if (!Process_->waitForStarted(5000)) {
        // The reason is built before Stop, which deletes the object that holds the error text.
        reason = "Can't start " + program + ": " + Process_->errorString().toStdString();
        Stop();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // The 5000 ms cover the whole line, not each wait: if a piece without a line end comes after
    // 2000 ms, the next wait gets at most 3000.
    while (!Process_->canReadLine()) {
        const qint64 left = 5000 - waited.elapsed();
        if (left <= 0 || Process_->state() == QProcess::NotRunning ||
            (!Process_->waitForReadyRead(static_cast<int>(left)) && !Process_->canReadLine())) {
            if (Process_->state() == QProcess::NotRunning)
                reason = "The board simulator stopped before it was ready (exit code " +
                         std::to_string(Process_->exitCode()) + ").";
            else
                reason = "The board simulator did not report its device in time.";
            Stop();
            return false;
        }
    }
    // trimmed takes off the line end, so a blank line gives an empty path and is refused below.
    Path_ = QString::fromLocal8Bit(Process_->readLine()).trimmed().toStdString();
    if (Path_.empty()) {
        reason = "The board simulator reported no device.";
        Stop();
        return false;
    }
    return true;
}

bool Simulated_Board::Running() const {
    return Process_ != nullptr && Process_->state() == QProcess::Running;
}

} // namespace orvane
