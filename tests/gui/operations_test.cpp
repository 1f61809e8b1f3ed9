// Chip operations started from the window's buttons, against the simulated
// board: status texts, progress, the wire, greyed-out controls and closing in
// the middle of an operation.

#include "window_rig.h"

#include "ui/end_signals.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <csignal>

namespace orvane::testing {
namespace {

using Operations_Test = Window_Rig;

// The commands the board got after the first `from`.
std::vector<std::string> Since(const Sim_Process& sim, std::size_t from) {
    // The list is copied into a local first, so both iterators below come from the same vector
    // even while the board keeps adding commands. Clamping `from` to the size gives an empty
    // result, not an out-of-range iterator, when fewer commands have arrived.
    const auto all = sim.Commands();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
}

// Matches on the start of a command: rfind with position 0 can only find the prefix at index 0, so
// "11" counts a longer command beginning with 11 but not one that has 11 further in.
long Count(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST_F(Operations_Test, ToolbarButtonsRunTheirModes) {
    Open("AT89S2051");
    Load(Write_Hex(100));
    EXPECT_EQ(Application().State.Code_End, 99);

    const struct {
        const char* Key;
        const char* Status; // nullptr: unchanged
        bool Chip;          // ends with "04" on the wire
    } steps[] = {
        {"tbrErase", "Erase Device Complete.", true},  {"tbrBlank", "Blank Chip.", true},
        {"tbrProgram", "Program Chip Complete", true}, {"tbrVerify", "Verify Complete.", true},
        {"tbrBlank", "Not Blank Chip!!!.", true},      {"tbrDetect_ID", "Device ID = 1E23FF", true},
        {"tbrLock", "Non lock bit setting.", false},   {"tbrConfig", nullptr, false},
        {"tbrRead", "Reading Complete.", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Key);
        const QString before = Panel2();
        const std::size_t sent = Sim->Commands().size();
        // A real click on the toolbar button.
        QTest::mouseClick(Find<QToolBar>("Toolbar1")->widgetForAction(Action(step.Key)),
                          Qt::LeftButton);
        EXPECT_EQ(Panel2(), step.Status ? QString(step.Status) : before);
        const auto commands = Sim->Commands();
        if (step.Chip) {
            ASSERT_GT(commands.size(), sent);
            EXPECT_EQ(commands.back(), "04");
        } else {
            EXPECT_EQ(commands.size(), sent);
        }
        EXPECT_TRUE(Alerts.isEmpty());
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
    }
    // The read filled the buffer up to the top; the bar stands at its end.
    auto* bar = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->maximum(), 0x7FF);
    EXPECT_EQ(bar->value(), 0x7FF);
    EXPECT_EQ(
        QString::fromStdString(std::string(Application().State.Code_Buffer[0].Text())).toUpper(),
        "21");

    Save_Answer = QString::fromStdString(Dir.File("saved.hex"));
    Action("tbrSave")->trigger();
    EXPECT_EQ(Panel2(), "Save file complete");
    EXPECT_TRUE(QFile::exists(Save_Answer));

    Action("tbrViewCode")->trigger();
    ASSERT_NE(Window->Code_View(), nullptr);
    EXPECT_TRUE(Window->Code_View()->isVisible());
    // Replies that come at once leave the notice panel hidden.
    EXPECT_TRUE(Find<QLabel>("StatusBar1_Notice")->isHidden());
}

TEST_F(Operations_Test, RepliesALatencyTimerHoldsAreSaidInTheStatusBar) {
    // A USB adapter's timer as it comes: each reply waits 16 ms.
    Open("AT89S2051", {"--baud", "38400", "--reply-latency-ms", "16"});
    Load(Write_Hex(100));
    auto* notice = Find<QLabel>("StatusBar1_Notice");
    EXPECT_TRUE(notice->isHidden());
    for (const char* key : {"tbrProgram", "tbrVerify"}) {
        SCOPED_TRACE(key);
        QTest::mouseClick(Find<QToolBar>("Toolbar1")->widgetForAction(Action(key)), Qt::LeftButton);
    }
    EXPECT_EQ(Panel2(), "Verify Complete.");
    EXPECT_FALSE(notice->isHidden());
    // A few words in the panel, the whole notice in its tip.
    EXPECT_TRUE(QRegularExpression("^Replies \\d+ ms late$").match(notice->text()).hasMatch())
        << notice->text().toStdString();
    EXPECT_TRUE(notice->toolTip().startsWith("COM-1 (")) << notice->toolTip().toStdString();
    EXPECT_TRUE(notice->toolTip().contains("later than the wire needs"))
        << notice->toolTip().toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
}

TEST_F(Operations_Test, WithoutAPortTheAlertIsShownCentred) {
    Open("");
    QRect where;
    Asker.Modal = [&](QDialog& dialog) {
        Dialogs << dialog.objectName();
        where = dialog.frameGeometry();
        if (auto* alert = qobject_cast<ui::Alert_Dialog*>(&dialog)) Alerts << alert->Text();
        dialog.accept();
    };
    Action("tbrErase")->trigger();
    EXPECT_EQ(Dialogs, QStringList{"frmAlert_Dialog"});
    ASSERT_EQ(Alerts.size(), 1);
    const QStringList lines = Alerts[0].split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Communication port did not open.");
    EXPECT_EQ(lines[1], "Please select the COMx to make a connection");
    EXPECT_LE((where.center() - Window->frameGeometry().center()).manhattanLength(), 2);

    // The real notice, shown modal and closed with its OK button: the window
    // moved, and the second notice is centred over its new place.
    Asker.Modal = nullptr;
    Window->move(Window->pos() + QPoint(40, 30));
    QString seen, title;
    QRect seen_where;
    QTimer::singleShot(0, Window.get(), [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        seen = modal->objectName();
        title = modal->windowTitle();
        seen_where = modal->frameGeometry();
        if (auto* alert = qobject_cast<ui::Alert_Dialog*>(modal)) Alerts << alert->Text();
        QTest::mouseClick(modal->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    Action("tbrErase")->trigger();
    EXPECT_EQ(seen, "frmAlert_Dialog");
    EXPECT_EQ(title, "Alert Information");
    ASSERT_EQ(Alerts.size(), 2);
    EXPECT_EQ(Alerts[1], Alerts[0]);
    // (The notice's frame is only known once it shows: a few pixels off at most.)
    EXPECT_LE((seen_where.center() - Window->frameGeometry().center()).manhattanLength(), 6);

    // READ LOCK meets the same notice.
    Asker.Modal = [&](QDialog& dialog) {
        if (auto* alert = qobject_cast<ui::Alert_Dialog*>(&dialog)) Alerts << alert->Text();
        dialog.accept();
    };
    Find<QPushButton>("cmdRead_Lock")->click();
    EXPECT_EQ(Alerts.size(), 3);
}

TEST_F(Operations_Test, AutoProgramRunsTheTickedStepsAndStopsAtAFailure) {
    Open("AT89S2051");
    Load(Write_Hex(64));
    // Real clicks, which toggle: each box has to start out unticked for this to switch its step
    // on.
    for (const char* box : {"chkErase_Chip", "chkBlank_Check", "chkProgram_Code", "chkVerify_Code"})
        QTest::mouseClick(Check(box), Qt::LeftButton);
    std::size_t sent = Sim->Commands().size();
    QTest::mouseClick(Find<QPushButton>("cmdAuto"), Qt::LeftButton);
    EXPECT_EQ(Panel2(), "Verify Complete.");
    auto commands = Since(*Sim, sent);
    // Erase, blank check, program and verify each open and close their own exchange with the
    // board, so four ticked boxes give four "03" and four "04".
    EXPECT_EQ(Count(commands, "03"), 4); // one start per step
    EXPECT_EQ(Count(commands, "04"), 4);
    EXPECT_GT(Count(commands, "11"), 0);
    EXPECT_GT(Count(commands, "22"), 0);

    // Without the erase the blank check fails and nothing is programmed.
    QTest::mouseClick(Check("chkErase_Chip"), Qt::LeftButton);
    // Counted again from here, so that the commands of the first run do not mix with those of the
    // second.
    sent = Sim->Commands().size();
    Find<QPushButton>("cmdAuto")->click();
    EXPECT_EQ(Panel2(), "Not Blank Chip!!!.");
    commands = Since(*Sim, sent);
    EXPECT_EQ(Count(commands, "11"), 0);
    // Three boxes are still ticked, but a single start shows that the run ended at the blank check
    // and neither program nor verify was begun.
    EXPECT_EQ(Count(commands, "03"), 1);
}

TEST_F(Operations_Test, LockAndReadLockOnAChipWithThreeLockBits) {
    Open("AT89S51");
    QTest::mouseClick(Check("chkLock_Bit2"), Qt::LeftButton); // Bit1 and Bit2
    Action("tbrLock")->trigger();
    EXPECT_EQ(Panel2(), "Lock bit Complete.");

    // The boxes cleared by hand come back from the chip.
    QTest::mouseClick(Check("chkLock_Bit1"), Qt::LeftButton);
    EXPECT_FALSE(Check("chkLock_Bit2")->isChecked());
    Find<QPushButton>("cmdRead_Lock")->click();
    EXPECT_EQ(Panel2(), "Read Lock Bit Complete.");
    EXPECT_TRUE(Check("chkLock_Bit1")->isChecked());
    EXPECT_TRUE(Check("chkLock_Bit2")->isChecked());
    EXPECT_FALSE(Check("chkLock_Bit3")->isChecked());
    EXPECT_EQ(Sim->Commands().back(), "04");
}

TEST_F(Operations_Test, ControlsAreGreyedOutWhileAnOperationRuns) {
    Open("AT89S2051");
    Load(Write_Hex(2048));
    // Collects the names of the controls that are live, so that a failure prints which ones were
    // not greyed out.
    const auto controls = [&] {
        QStringList live;
        for (const char* key :
             {"tbrLoad", "tbrSave", "tbrRead", "tbrBlank", "tbrErase", "tbrProgram", "tbrVerify",
              "tbrLock", "tbrConfig", "tbrViewCode", "tbrDetect_ID", "mnuFile_Load"})
            if (Action(key)->isEnabled()) live << key;
        if (Find<QPushButton>("cmdAuto")->isEnabled()) live << "cmdAuto";
        if (Find<QPushButton>("cmdRead_Lock")->isEnabled()) live << "cmdRead_Lock";
        if (Find<QMenu>("mnuCom")->menuAction()->isEnabled()) live << "mnuCom";
        return live;
    };
    const QStringList all = controls();
    // Twelve actions, two buttons and the COM menu make 15 candidates; without tbrConfig 14
    // remain.
    EXPECT_EQ(all.size(), 14); // all but CONFIG, which has nothing to do

    QStringList during;
    bool checked = false;
    // The trigger below blocks until the operation is over, so the look at the controls is queued
    // first and runs from the event loop the operation keeps turning.
    QTimer::singleShot(0, Window.get(), [&] {
        during = controls();
        checked = true;
    });
    Action("tbrProgram")->trigger();
    // Without this check a timer that never fired would go unnoticed, because `during` starts out
    // empty and empty is the expected result.
    ASSERT_TRUE(checked);
    EXPECT_EQ(during, QStringList{}) << during.join(",").toStdString();
    EXPECT_EQ(controls(), all);
    EXPECT_EQ(Panel2(), "Program Chip Complete");

    // The same for the automatic run.
    during = all;
    checked = false;
    QTest::mouseClick(Check("chkBlank_Check"), Qt::LeftButton);
    QTimer::singleShot(0, Window.get(), [&] {
        during = controls();
        checked = true;
    });
    Find<QPushButton>("cmdAuto")->click();
    ASSERT_TRUE(checked);
    EXPECT_EQ(during, QStringList{});
    EXPECT_EQ(controls(), all);
}

// Everything a person can click, type or press, tried while the window waits
// for the board: afterwards nothing may have changed and nothing may have
// started.
class Locked_Window_Test : public Window_Rig {
  protected:
    // The defaulted comparison covers every field, so a new field counts as soon as it is added.
    // Take() must then fill it too: Auto_Reload and Code_End have no initial value of their own.
    struct Snapshot {
        QString Chip, File;
        QString Boxes;
        bool Auto_Reload;
        int Code_End;
        QString Cell;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() {
        Snapshot s;
        s.Chip = Find<QComboBox>("cmbDevice_List")->currentText();
        s.File = Find<QLineEdit>("txtFile_Name")->text();
        // One string of name and state for all boxes, such as "chkErase_Chip=1 ", so that a change
        // to any of them makes two snapshots differ.
        for (QCheckBox* box : Window->findChildren<QCheckBox*>())
            s.Boxes += box->objectName() + (box->isChecked() ? "=1 " : "=0 ");
        s.Auto_Reload = Action("mnuOption_Auto_Reload")->isChecked();
        s.Code_End = Application().State.Code_End;
        s.Cell = QString::fromStdString(std::string(Application().State.Code_Buffer[0].Text()));
        return s;
    }
    // A menu item is within reach when it and every menu above it are enabled.
    static bool Reachable(QAction* action) {
        // An action's own flag is not enough: an item in a greyed-out menu can still report itself
        // as enabled. The walk up the parents looks at the menus and passes over other objects.
        if (!action->isEnabled()) return false;
        for (QObject* parent = action->parent(); parent; parent = parent->parent())
            if (auto* menu = qobject_cast<QMenu*>(parent))
                if (!menu->menuAction()->isEnabled()) return false;
        return true;
    }
    // Runs from a timer while the window is busy. Each attempt is set up so that it would leave a
    // trace if it got through: a changed snapshot, a name in Reached, a prompt, a dialog or a
    // command on the wire.
    void Poke_Everything() {
        ++Pokes;
        // Usable answers are laid out for every question. A load that slipped through would then
        // really bring in Other_File and change the snapshot, where a cancelled question would
        // leave nothing to see.
        Open_Answer = QString::fromStdString(Other_File);
        Save_Answer = QString::fromStdString(Dir.File("poked.hex"));
        Input_Answers = {"A5"};
        for (QAction* action : Find<QToolBar>("Toolbar1")->actions())
            QTest::mouseClick(Find<QToolBar>("Toolbar1")->widgetForAction(action), Qt::LeftButton);
        for (const char* menu : {"mnuFile", "mnuAction", "mnuCom", "mnuOption", "mnuHelp"}) {
            QList<QAction*> items = Find<QMenu>(menu)->actions();
            // The entries of the recent files menu are added by hand, because the loop below skips
            // items that open a submenu.
            if (auto* recent = Window->findChild<QMenu*>("mnuFile_Recent"))
                if (QString(menu) == "mnuFile") items += recent->actions();
            for (QAction* item : items) {
                const QString name = item->objectName();
                // Stop and the harmless ones stay live; Exit ends the test.
                if (name == "mnuFile_Stop" || name == "mnuFile_Exit" ||
                    name.startsWith("mnuHelp_A") || name == "mnuHelp_Contents" ||
                    item->isSeparator() || item->menu())
                    continue;
                // trigger() does nothing on a disabled action but does run an enabled item inside
                // a disabled menu, which no person could click. Such items are left out here.
                if (Reachable(item)) {
                    Reached << name;
                    item->trigger();
                }
            }
        }
        auto* list = Find<QComboBox>("cmbDevice_List");
        QTest::mouseClick(list, Qt::LeftButton);
        QTest::keyClick(list, Qt::Key_Down);
        for (QCheckBox* box : Window->findChildren<QCheckBox*>())
            QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(Find<QLineEdit>("txtFile_Name"), "x");
        // Pressed both from code and with the mouse, since the two reach the button by different
        // ways.
        Find<QPushButton>("cmdAuto")->click();
        QTest::mouseClick(Find<QPushButton>("cmdAuto"), Qt::LeftButton);
        Find<QPushButton>("cmdRead_Lock")->click();
        // Every key of the menus that starts something.
        const Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
        // The shortcuts are tried apart from the menu items, because a key press goes through the
        // window and not through an open menu.
        for (const auto& [key, modifiers] :
             std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_F5, Qt::NoModifier},
                 {Qt::Key_F6, Qt::NoModifier},
                 {Qt::Key_F7, Qt::NoModifier},
                 {Qt::Key_F8, Qt::NoModifier},
                 {Qt::Key_F9, Qt::NoModifier},
                 {Qt::Key_F12, Qt::NoModifier},
                 {Qt::Key_L, Qt::ControlModifier},
                 {Qt::Key_L, ctrl_shift},
                 {Qt::Key_I, ctrl_shift},
                 {Qt::Key_C, ctrl_shift},
                 {Qt::Key_B, Qt::ControlModifier},
                 {Qt::Key_O, Qt::ControlModifier},
                 {Qt::Key_S, Qt::ControlModifier}})
            QTest::keyClick(Window.get(), key, modifiers);
        // Applies only when the test opened the code window beforehand. Space on the grid tries to
        // start an edit, for which an answer is waiting in Input_Answers.
        if (ui::Code_Window* view = Window->Code_View(); view && view->isVisible()) {
            QTest::keyClick(&view->Grid(), Qt::Key_Space);
            view->findChild<QPushButton*>("cmdRefresh")->click();
        }
    }
    // Lets a test prove that its timers went off while the window was busy; without it, a test in
    // which nothing was tried would pass.
    int Pokes = 0;
    // Names of menu items that could still be triggered; the tests expect it to stay empty.
    QStringList Reached;
    // To be set by the test before the first poke, with a file different from the loaded one, or a
    // load that got through could not be told apart.
    std::string Other_File;
};

TEST_F(Locked_Window_Test, ClicksDuringProgrammingChangeNothingAndStartNothing) {
    // The write delay stretches the programming so that the timers at 300 and 600 ms both fall
    // inside it.
    Open("AT89S52", {"--write-delay-us", "5000"});
    Load(Write_Hex(1024));
    Other_File = Write_Hex(64, "other.hex");
    // Opened before the snapshot so that the pokes also reach the grid and the refresh button of
    // the code window.
    Action("tbrViewCode")->trigger();
    const Snapshot before = Take();
    const std::size_t sent = Sim->Commands().size();
    // Emptied so that whatever is found at the end was raised during the operation.
    Messages.clear();
    Dialogs.clear();
    QTimer::singleShot(300, Window.get(), [&] { Poke_Everything(); });
    QTimer::singleShot(600, Window.get(), [&] { Poke_Everything(); });
    Action("tbrProgram")->trigger();
    // The trigger returns only when programming is over and no events are handled between it and
    // this line, so two pokes here mean both came in the middle of it.
    EXPECT_EQ(Pokes, 2);
    EXPECT_EQ(Panel2(), "Program Chip Complete");
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Reached, QStringList{}) << Reached.join(",").toStdString();
    EXPECT_TRUE(Prompts.isEmpty()) << "an edit was asked for";
    EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join(",").toStdString();
    // One operation on the wire: one start, one end.
    const auto all = Sim->Commands();
    const std::vector<std::string> commands(all.begin() + static_cast<long>(sent), all.end());
    EXPECT_EQ(Count(commands, "03"), 1);
    EXPECT_EQ(Count(commands, "04"), 1);
    EXPECT_EQ(Count(commands, "22"), 0);
    // Afterwards everything is live again.
    EXPECT_TRUE(Find<QComboBox>("cmbDevice_List")->isEnabled());
    EXPECT_TRUE(Check("chkLock_Bit1")->isEnabled());
    EXPECT_TRUE(Check("chkLock_Bit3")->isEnabled());  // the AT89S52 has one
    EXPECT_FALSE(Check("chkDetect_ID")->isEnabled()); // as ever
    EXPECT_FALSE(Find<QLineEdit>("txtFile_Name")->isReadOnly());
}

TEST_F(Locked_Window_Test, ClicksWhileTheBoardIsAskedForChangeNothingAndStartNothing) {
    // COM-1 holds a board that answers, COM-2 one that stays silent: choosing
    // COM-2 waits out the "90" while everything is tried.
    Open("AT89S2051");
    Other_File = Write_Hex(64, "other.hex");
    Load(Write_Hex(32));
    // A second simulated board with its own command list, so the wire of COM-2 can be checked
    // apart from that of COM-1.
    Sim_Process silent({"--silent"});
    ASSERT_TRUE(silent.Ok()) << silent.Error();
    Port->Map_Slot(2, silent.Path());
    const Snapshot before = Take();
    Messages.clear();
    Dialogs.clear();
    Alerts.clear();
    QTimer::singleShot(300, Window.get(), [&] { Poke_Everything(); });
    // The second poke comes late in the wait, to show that the lock holds for as long as the
    // answer is outstanding and not just at its beginning.
    QTimer::singleShot(1500, Window.get(), [&] { Poke_Everything(); });
    Action("mnuCom_2")->trigger();
    EXPECT_EQ(Pokes, 2);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Reached, QStringList{}) << Reached.join(",").toStdString();
    // Exactly one command: neither a poke nor a second try may reach the silent board.
    EXPECT_EQ(silent.Commands(), std::vector<std::string>{"90"});
    // The texts are joined, so a second alert would make the comparison fail as well.
    EXPECT_EQ(Alerts.join("|").toStdString(), Alert_Board_Not_Found);
    EXPECT_TRUE(Prompts.isEmpty());
}

TEST_F(Locked_Window_Test, ClicksDuringStartUpChangeNothingAndStartNothing) {
    // The last run used COM-1, where the board now stays silent.
    Other_File = Write_Hex(64, "other.hex");
    // An ASSERT inside a helper leaves only the helper. The wrapper ends the test too, so that it
    // does not go on with a window that was not set up.
    ASSERT_NO_FATAL_FAILURE(Show_With_Silent_Board());
    // Queued before Load(), which does not return until the start-up, including the wait for the
    // board, is done.
    QTimer::singleShot(300, Window.get(), [&] { Poke_Everything(); });
    Window->Load();
    EXPECT_EQ(Pokes, 1);
    EXPECT_EQ(Reached, QStringList{}) << Reached.join(",").toStdString();
    EXPECT_EQ(Sim->Commands(), std::vector<std::string>{"90"});
    // The settings of the last run are in place, untouched by the clicks.
    EXPECT_EQ(Find<QComboBox>("cmbDevice_List")->currentText(), "AT89S52");
    EXPECT_TRUE(Check("chkErase_Chip")->isChecked());
    EXPECT_FALSE(Check("chkBlank_Check")->isChecked());
    // Still empty, so neither the "x" typed into the field nor the other file got in.
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), "");
    EXPECT_FALSE(Window->Locked());
}

TEST_F(Operations_Test, ClosingDuringAnOperationEndsItCleanly) {
    // Slow writes, so the close arrives in the middle of programming 2 KB.
    Open("AT89S2051", {"--write-delay-us", "3000"});
    Load(Write_Hex(2048));
    bool close_answered = false;
    // Starts as true, so the false expected below must come from close() itself.
    bool closed = true;
    QTimer::singleShot(400, Window.get(), [&] {
        closed = Window->close();
        close_answered = true;
    });
    Action("tbrProgram")->trigger();
    ASSERT_TRUE(close_answered);
    EXPECT_FALSE(closed); // refused while busy, then done when the operation ended
    // The window goes away on its own once the operation has ended, so events are handled here for
    // up to five seconds until it is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 5000);

    const auto commands = Sim->Commands();
    EXPECT_EQ(commands.back(), "04");
    const long writes = Count(commands, "11");
    EXPECT_GT(writes, 0);
    // 2048 bytes in groups of 8 would take 256 writes; fewer means the close cut the programming
    // short.
    EXPECT_LT(writes, 256); // stopped early
    EXPECT_EQ(Config_Lines().size(), 15);
    EXPECT_EQ(Config_Lines()[1], "COM PORT =  1");
}

// SIGTERM and SIGHUP end the session as a person closing the window would,
// with nothing asked: the operation stops after its current exchange, the
// board gets its "04", the settings are written and the window closes.
class End_Signal_Test : public Window_Rig {
  protected:
    void Program_Until(int signal_number) {
        Open("AT89S2051", {"--write-delay-us", "3000"});
        Load(Write_Hex(2048));
        // Has to outlive the wait for the window to close, as the signal is acted on through it.
        ui::End_Signals watcher;
        // Must come before the signal is raised: unhandled, SIGTERM and SIGHUP end the whole test
        // process.
        ASSERT_TRUE(watcher.Watch(*Window));
        // The number is captured by value and raised from the timer, so the signal arrives while
        // the trigger below is still programming.
        QTimer::singleShot(400, Window.get(), [signal_number] { ::raise(signal_number); });
        Action("tbrProgram")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 5000);
        // Unlike a close by hand in the middle of an operation, a signal must not put a question
        // that nobody may be there to answer.
        EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join(", ").toStdString();

        const auto commands = Sim->Commands();
        EXPECT_EQ(commands.back(), "04");
        EXPECT_GT(Count(commands, "11"), 0);
        EXPECT_LT(Count(commands, "11"), 256); // stopped early
        EXPECT_EQ(Config_Lines().size(), 15);
        EXPECT_EQ(Config_Lines()[1], "COM PORT =  1");
    }
};

TEST_F(End_Signal_Test, SigtermStopsTheOperationAndClosesTheWindow) {
    Program_Until(SIGTERM);
}

TEST_F(End_Signal_Test, SighupStopsTheOperationAndClosesTheWindow) {
    Program_Until(SIGHUP);
}

TEST_F(Operations_Test, FailedVerifyIsShownInTheStatusAndTheCodeWindow) {
    Open("AT89S2051");
    Load(Write_Hex(48));
    Action("tbrErase")->trigger();
    Action("tbrProgram")->trigger();
    ASSERT_EQ(Panel2(), "Program Chip Complete");
    Application().State.Code_Buffer[0x13].Set("00");
    Application().State.Code_Buffer[0x15].Set("00");
    Action("tbrVerify")->trigger();
    EXPECT_EQ(Panel2(), "Verify Fail!!!.");
    const QString tip = Find<QLabel>("StatusBar1_Panel2")->toolTip();
    EXPECT_TRUE(tip.contains("0x0013")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("2 byte(s)")) << tip.toStdString();

    Action("tbrViewCode")->trigger();
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("lblVerify_Fail")->text(),
              "Verify failed: 2 bytes differ in the group at 0x0010, the first at 0x0013");
    auto& model = view->Model();
    EXPECT_TRUE(model.data(model.index(1, 4), Qt::BackgroundRole).isValid());  // 0x13
    EXPECT_TRUE(model.data(model.index(1, 6), Qt::BackgroundRole).isValid());  // 0x15
    EXPECT_FALSE(model.data(model.index(1, 5), Qt::BackgroundRole).isValid()); // 0x14

    // A verify that passes clears the marks.
    Load(Find<QLineEdit>("txtFile_Name")->text().toStdString());
    Action("tbrVerify")->trigger();
    EXPECT_EQ(Panel2(), "Verify Complete.");
    EXPECT_EQ(view->findChild<QLabel*>("lblVerify_Fail")->text(), "");
    EXPECT_FALSE(model.data(model.index(1, 4), Qt::BackgroundRole).isValid());
}

} // namespace
} // namespace orvane::testing
