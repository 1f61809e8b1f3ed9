/*
 * Runs a real main window in the test's own process, with a simulated programmer board behind its
 * serial port. SetUp replaces every question the window could ask a person with a scripted answer
 * and records what was shown, so no test waits for a click. Open or Show_With_Silent_Board then
 * builds simulator, port and window in that order, and TearDown takes them apart in reverse. The
 * remaining helpers make image files, work the window's controls and read back the settings file.
 */
#include "window_rig.h"

#include "operations/port_select.h"
#include "ui/recent_files.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

namespace orvane::testing {

void Window_Rig::SetUp() {
    Config_Path = Dir.File("config_atmel_51.kov");
    ui::Forget_Recent_Files();
    // The Option menu's two checks start off here, so a test sees the traffic
    // of the operation it runs alone; the tests of the checks turn them on.
    Set_Option_Checks(false);
    // Each dialog leaves its object name; its text goes to Alerts or Messages, never both, and
    // other dialogs leave the name alone. A test may put its own handler here and pass on to this
    // one what it does not handle.
    Asker.Modal = [this](QDialog& dialog) {
        Dialogs << dialog.objectName();
        if (auto* alert = qobject_cast<ui::Alert_Dialog*>(&dialog))
            Alerts << alert->Text();
        else if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            Messages << box->text();
        dialog.accept();
    };
    Asker.Open_File = [this](const QString&) { return Open_Answer; };
    Asker.Save_File = [this](const QString&) { return Save_Answer; };
    Asker.Input = [this](const QString& prompt) -> std::optional<QString> {
        Prompts << prompt;
        // Answers are used up in order; once they run out, the prompt is still recorded but counts
        // as cancelled.
        if (Input_Answers.isEmpty()) return std::nullopt;
        return Input_Answers.takeFirst();
    };
}

void Window_Rig::Set_Option_Checks(bool on) {
    ui::Program_Store().setValue("checks/signature", on);
    ui::Program_Store().setValue("checks/verify_after_program", on);
}

void Window_Rig::TearDown() {
    if (Window) {
        Window->close();
        // The window was built on *Port, so it goes before the port does.
        Window.reset();
    }
    Port.reset();
    Sim.reset();
}

// With an empty chip no simulator starts, sim_args are ignored and nothing is connected. A failed
// ASSERT returns from here only, so a caller that must stop too wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void Window_Rig::Open(const std::string& chip, std::vector<std::string> sim_args) {
    Port = std::make_unique<Qt_Serial_Port>();
    if (!chip.empty()) {
        sim_args.insert(sim_args.begin(), {"--chip", chip});
        Sim = std::make_unique<Sim_Process>(sim_args);
        ASSERT_TRUE(Sim->Ok()) << Sim->Error();
        Port->Map_Slot(1, Sim->Path());
    }
    Window = std::make_unique<ui::Main_Window>(*Port, Config_Path, Asker);
    Window->show();
    Window->Load();
    // There is no settings file yet: the first start is quiet about it.
    ASSERT_TRUE(Messages.empty()) << Messages[0].toStdString();
    Dialogs.clear();
    if (!chip.empty()) {
        if (QString::fromStdString(chip) !=
            Window->findChild<QComboBox*>("cmbDevice_List")->currentText())
            Choose_Chip(QString::fromStdString(chip));
        Find<QAction>("mnuCom_1")->trigger();
        ASSERT_EQ(Panel2(), "Connect Ready.");
    }
}

void Window_Rig::Show_With_Silent_Board() {
    {
        // The inner block closes the file, and so flushes it, before the window is given its path.
        QFile file(QString::fromStdString(Config_Path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\nCOM PORT =  1\r\n"
                   "DEVICE =  5\r\nAUTO-RELOAD FILE = 1\r\nDETECT ID =  0\r\n"
                   "ERASE CHIP =  1\r\nBLANK CHECK =  0\r\nPROGRAM CODE =  0\r\n"
                   "DETECT ID =  0\r\nWRITE CONFIG =  0\r\nWRITE LOCK BIT =  0\r\n"
                   "LOCK BIT-1 =  0\r\nLOCK BIT-2 =  0\r\nLOCK BIT-3 =  0\r\n\r\n");
    }
    Sim = std::make_unique<Sim_Process>(std::vector<std::string>{"--silent"});
    ASSERT_TRUE(Sim->Ok()) << Sim->Error();
    Port = std::make_unique<Qt_Serial_Port>();
    Port->Map_Slot(1, Sim->Path());
    Window = std::make_unique<ui::Main_Window>(*Port, Config_Path, Asker);
    // Load is left to the test, unlike in Open.
    Window->show();
}

void Window_Rig::Choose_Chip(const QString& name) {
    auto* list = Find<QComboBox>("cmbDevice_List");
    const int index = list->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    list->setCurrentIndex(index);
    // Qt emits activated only for a person's choice, not for setCurrentIndex, so it is sent by
    // hand.
    emit list->activated(index);
}

// Writes Intel HEX records of up to 16 data bytes; 20 bytes make one of 16 and one of 4 at 0010.
// The address has four digits, so bytes may be at most 65536.
std::string Window_Rig::Write_Hex(int bytes, const std::string& name) {
    std::string text;
    for (int a = 0; a < bytes; a += 16) {
        const int n = std::min(16, bytes - a);
        int sum = n + (a >> 8) + (a & 0xFF);
        char head[16];
        std::snprintf(head, sizeof head, ":%02X%04X00", n, a);
        text += head;
        for (int i = 0; i < n; ++i) {
            const int value = ((a + i) * 7 + 0x21) & 0xFF;
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", value);
            text += byte;
            sum += value;
        }
        char check[8];
        // The checksum brings the record's byte sum to 0 modulo 256: for one byte, 01 + 21 = 22,
        // so DE ends ":0100000021DE".
        std::snprintf(check, sizeof check, "%02X\r\n", (-sum) & 0xFF);
        text += check;
    }
    text += ":00000001FF\r\n";
    const std::string path = Dir.File(name);
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

void Window_Rig::Load(const std::string& path) {
    Open_Answer = QString::fromStdString(path);
    Action("tbrLoad")->trigger();
    Open_Answer.clear();
}

QStringList Window_Rig::Config_Lines() {
    QFile file(QString::fromStdString(Config_Path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    // The closing line break leaves one empty piece after the split; only that one is dropped, so
    // a blank last line stays.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace orvane::testing
