#pragma once
// The main window over a real serial port, with the simulated board on COM-1
// and the modal windows answered by the test (Asker).

#include "answering_asker.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"
#include "sim_process.h"
#include "ui/code_window.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace orvane::testing {

class Window_Rig : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window and runs start-up. With a chip, a simulator holding it
    // is put on COM-1 and chosen.
    void Open(const std::string& chip = "AT89S2051", std::vector<std::string> sim_args = {});
    // The settings of a last run (COM-1, the AT89S52, Erase Chip ticked, no
    // file) with a silent board on COM-1: the window is shown, not yet loaded,
    // and start-up will wait out the reply time-out.
    void Show_With_Silent_Board();
    // The Option menu's "Check the chip's signature first" and "Verify after
    // program" as the window will start with them (off unless a test says).
    void Set_Option_Checks(bool on);
    // Chooses a chip from the list as a person would.
    void Choose_Chip(const QString& name);
    // A small HEX file of `bytes` bytes from address 0 in the temp folder.
    std::string Write_Hex(int bytes, const std::string& name = "code.hex");
    void Load(const std::string& path);

    template <class T> T* Find(const char* name) {
        T* widget = Window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QAction* Action(const char* name) { return Find<QAction>(name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
    QString Panel1() { return Find<QLabel>("StatusBar1_Panel1")->text(); }
    QString Panel2() { return Find<QLabel>("StatusBar1_Panel2")->text(); }
    App& Application() { return Window->Application(); }
    // The settings file's lines.
    QStringList Config_Lines();

    Temp_Dir Dir;
    std::string Config_Path;
    // Answers the windows' modal windows; it outlives them.
    Answering_Asker Asker;
    std::unique_ptr<Sim_Process> Sim;
    std::unique_ptr<Qt_Serial_Port> Port;
    std::unique_ptr<ui::Main_Window> Window;

    // What the modal windows showed; every one is answered at once.
    QStringList Messages;
    QStringList Alerts;
    QStringList Dialogs; // objectName of every modal window shown
    QString Open_Answer, Save_Answer;
    QStringList Input_Answers;
    QStringList Prompts;
};

} // namespace orvane::testing
