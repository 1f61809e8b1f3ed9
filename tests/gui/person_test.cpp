// What a person reaches for in the window: a way to stop, a question before a
// close that would cut an operation short, the result at a glance, where a
// verify failed, keys, tips, recent files, a first start that explains itself
// and a code buffer window that stays on the screen.

#include "window_rig.h"

#include "ui/recent_files.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace orvane::testing {
namespace {

using Person_Test = Window_Rig;

long Count(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

QString Result(QProgressBar* bar) {
    return bar->property("result").toString();
}

TEST_F(Person_Test, EscStopsARunningOperationAfterItsCurrentExchange) {
    // Slow writes: programming 2 KB takes seconds.
    Open("AT89S2051", {"--write-delay-us", "3000"});
    Load(Write_Hex(2048));
    QAction* stop = Action("mnuFile_Stop");
    EXPECT_FALSE(stop->isEnabled()); // only while something runs
    EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::Key_Escape));
    bool live = false;
    QTimer::singleShot(400, Window.get(), [&] {
        live = stop->isEnabled();
        QTest::keyClick(Window.get(), Qt::Key_Escape);
    });
    Action("tbrProgram")->trigger();
    EXPECT_TRUE(live);
    EXPECT_FALSE(stop->isEnabled());
    const auto commands = Sim->Commands();
    EXPECT_EQ(commands.back(), "04");
    EXPECT_GT(Count(commands, "11"), 0);
    EXPECT_LT(Count(commands, "11"), 256); // 2 KB is 256 groups of 8
    EXPECT_EQ(Panel2(), "Operation stopped.");
    auto* bar = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(Result(bar), "Stopped");
    EXPECT_EQ(bar->format(), "Stopped");
    EXPECT_TRUE(bar->isTextVisible());

    // The next operation starts afresh and runs to its end.
    Action("tbrErase")->trigger();
    EXPECT_EQ(Panel2(), "Erase Device Complete.");
    EXPECT_EQ(Result(bar), "Passed");
}

TEST_F(Person_Test, ClosingMidOperationAsksFirst) {
    Open("AT89S2051", {"--write-delay-us", "1500"});
    Load(Write_Hex(2048));
    QStringList questions;
    bool answer_yes = false;
    Asker.Modal = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(box, nullptr);
        questions << box->text();
        box->button(answer_yes ? QMessageBox::Yes : QMessageBox::No)->click();
    };
    // No: the operation goes on to its end and the window stays.
    bool closed = true;
    QTimer::singleShot(300, Window.get(), [&] { closed = Window->close(); });
    Action("tbrProgram")->trigger();
    EXPECT_EQ(questions, QStringList{ui::Stop_And_Close_Question});
    EXPECT_FALSE(closed);
    EXPECT_EQ(Panel2(), "Program Chip Complete");
    EXPECT_TRUE(Window->isVisible());

    // Yes: it stops after the current exchange, then the window closes as
    // ever (the settings are written).
    answer_yes = true;
    QTimer::singleShot(300, Window.get(), [&] { Window->close(); });
    const std::size_t sent = Sim->Commands().size();
    Action("tbrProgram")->trigger();
    EXPECT_EQ(questions.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 5000);
    const auto commands = Sim->Commands();
    EXPECT_EQ(commands.back(), "04");
    EXPECT_LT(Count({commands.begin() + static_cast<long>(sent), commands.end()}, "11"), 256);
    EXPECT_EQ(Config_Lines().size(), 15);
}

TEST_F(Person_Test, TheBarShowsTheResultAndAFailedVerifySaysWhere) {
    Open("AT89S2051");
    auto* bar = Find<QProgressBar>("ProgressBar1");
    auto* panel3 = Find<QLabel>("StatusBar1_Panel3");
    auto* detail = Find<QLabel>("lblVerify_Detail");
    EXPECT_FALSE(bar->isTextVisible());
    Load(Write_Hex(48));

    Action("tbrErase")->trigger();
    EXPECT_EQ(Result(bar), "Passed");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->styleSheet().contains("#2e8b3a"));
    // With "Verify after program" off nothing is read back: the bar is
    // neither green nor red.
    Action("tbrProgram")->trigger();
    EXPECT_EQ(Result(bar), "Written, not verified");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(bar->styleSheet().contains("#2e8b3a"));
    EXPECT_FALSE(bar->styleSheet().contains("#c0392b"));

    // Two bytes of the group at 0010 differ from the chip.
    Application().State.Code_Buffer[0x13].Set("00");
    Application().State.Code_Buffer[0x15].Set("00");
    Action("tbrVerify")->trigger();
    EXPECT_EQ(Panel2(), "Verify Fail!!!.");
    EXPECT_EQ(Result(bar), "Failed");
    EXPECT_EQ(bar->format(), "Failed"); // in words too, not only in red
    EXPECT_TRUE(bar->styleSheet().contains("#c0392b"));
    EXPECT_TRUE(panel3->isVisible());
    EXPECT_EQ(panel3->text(), "2 bytes differ in the group at 0010");
    const QString shown = QTextDocumentFragment::fromHtml(detail->text()).toPlainText();
    const auto& fail = Application().State.Verify_Fail;
    EXPECT_EQ(shown, "File " + QString::fromStdString(fail.Expected).toUpper() + "\nChip " +
                         QString::fromStdString(fail.Read).toUpper());
    EXPECT_TRUE(shown.contains("00")) << shown.toStdString();

    // The next operation clears it all as it starts.
    QString during_result = "x", during_panel3 = "x";
    QTimer::singleShot(0, Window.get(), [&] {
        during_result = Result(bar);
        during_panel3 = panel3->isVisible() ? panel3->text() : QString();
    });
    Action("tbrBlank")->trigger();
    EXPECT_EQ(during_result, "");
    EXPECT_EQ(during_panel3, "");
    EXPECT_EQ(Panel2(), "Not Blank Chip!!!.");
    EXPECT_EQ(Result(bar), "Failed");
    EXPECT_FALSE(panel3->isVisible());
    EXPECT_EQ(detail->text(), "");

    // The automatic run and READ LOCK show theirs too.
    QTest::mouseClick(Check("chkErase_Chip"), Qt::LeftButton);
    Find<QPushButton>("cmdAuto")->click();
    EXPECT_EQ(Result(bar), "Passed");
    Find<QPushButton>("cmdRead_Lock")->click();
    EXPECT_EQ(Result(bar), "Passed");
}

// The board answers "?" to the erase: the erase did not happen, and the
// window says so in red, naming the command, never "Erase Device Complete.".
TEST_F(Person_Test, AnEraseTheBoardRefusedEndsRed) {
    Open("AT89S2051", {"--refuse", "10"});
    auto* bar = Find<QProgressBar>("ProgressBar1");
    Action("tbrErase")->trigger();
    EXPECT_EQ(Panel2(), "The board refused 10 (\"?\").");
    EXPECT_EQ(Result(bar), "Failed");
    EXPECT_TRUE(bar->styleSheet().contains("#c0392b"));
    EXPECT_EQ(bar->toolTip(), "The board refused 10 (\"?\")."); // the result line's words
    const auto commands = Sim->Commands();
    EXPECT_EQ(commands.back(), "04");
    EXPECT_EQ(Count(commands, "07"), 0);
}

TEST_F(Person_Test, KeysAndTipsPeopleReachFor) {
    Open("AT89S2051");
    const struct {
        const char* Action;
        QKeySequence Key;
        const char* Menu; // where it is shown, or nullptr for a toolbar tip
    } keys[] = {
        {"mnuFile_Load", QKeySequence(Qt::CTRL | Qt::Key_O), "mnuFile"},
        {"mnuFile_Save", QKeySequence(Qt::CTRL | Qt::Key_S), "mnuFile"},
        {"mnuFile_Exit", QKeySequence(Qt::CTRL | Qt::Key_Q), "mnuFile"},
        {"mnuFile_Stop", QKeySequence(Qt::Key_Escape), "mnuFile"},
        {"mnuHelp_Contents", QKeySequence(Qt::Key_F1), "mnuHelp"},
        {"mnuAction_Read", QKeySequence(Qt::Key_F5), "mnuAction"},
        {"tbrRead", QKeySequence(Qt::Key_F5), nullptr},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Action);
        QAction* action = Action(key.Action);
        if (key.Menu) {
            EXPECT_EQ(action->shortcut(), key.Key);
            EXPECT_TRUE(Find<QMenu>(key.Menu)->actions().contains(action));
        } else {
            // The key belongs to the menu item; the button's tip names it.
            EXPECT_TRUE(action->toolTip().contains(key.Key.toString()))
                << action->toolTip().toStdString();
        }
    }
    // Every toolbar tip says what its button does, not its caption again.
    for (QAction* action : Find<QToolBar>("Toolbar1")->actions()) {
        EXPECT_NE(action->toolTip().toUpper(), action->text()) << action->text().toStdString();
        EXPECT_GT(action->toolTip().size(), 10) << action->text().toStdString();
    }
    EXPECT_EQ(Action("tbrErase")->toolTip(), "Erase the whole chip (F7)");

    // The keys work: F5 reads, Ctrl+O asks for a file, Ctrl+S saves.
    QTest::keyClick(Window.get(), Qt::Key_F5);
    EXPECT_EQ(Panel2(), "Reading Complete.");
    const std::string hex = Write_Hex(32, "keys.hex");
    Open_Answer = QString::fromStdString(hex);
    QTest::keyClick(Window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), Open_Answer);
    Save_Answer = QString::fromStdString(Dir.File("saved.hex"));
    QTest::keyClick(Window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Panel2(), "Save file complete");
}

TEST_F(Person_Test, RecentFilesAreTheLastFiveInTheProgramsOwnStore) {
    Open("");
    auto* recent = Find<QMenu>("mnuFile_Recent");
    EXPECT_FALSE(recent->menuAction()->isEnabled()); // none yet
    std::vector<std::string> files;
    for (int i = 1; i <= 6; ++i) {
        files.push_back(Write_Hex(16 * i, "file" + std::to_string(i) + ".hex"));
        Load(files.back());
    }
    Load(files[2]); // loaded again: first again, not twice
    const QStringList expected = {
        QString::fromStdString(files[2]), QString::fromStdString(files[5]),
        QString::fromStdString(files[4]), QString::fromStdString(files[3]),
        QString::fromStdString(files[1])};
    EXPECT_EQ(ui::Recent_Files(), expected);
    QStringList shown;
    for (QAction* item : recent->actions())
        shown << item->data().toString();
    EXPECT_EQ(shown, expected);

    // Choosing one loads it.
    Load(files[0]);
    recent->actions()[1]->trigger(); // files[2], now after files[0]
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(files[2]));
    EXPECT_EQ(Application().State.Code_End, 16 * 3 - 1);

    // The settings file stays as it always was, with the one file name only.
    Window->close();
    const QStringList lines = Config_Lines();
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[14], QString::fromStdString(files[2]));
    for (const std::string& file : files)
        EXPECT_EQ(lines.mid(0, 14).join('|').indexOf(QString::fromStdString(file)), -1);
    // ... and the next run sees the list.
    EXPECT_EQ(QSettings("orvane", "orvane").value("recent_files").toStringList().size(), 5);
}

TEST_F(Person_Test, FirstStartSaysHowToConnect) {
    Open("");
    EXPECT_EQ(Panel2(), ui::Connect_Hint);
    // Once a board answers, the panel says so instead.
    Sim = std::make_unique<Sim_Process>(std::vector<std::string>{"--chip", "AT89S2051"});
    ASSERT_TRUE(Sim->Ok()) << Sim->Error();
    Port->Map_Slot(1, Sim->Path());
    Action("mnuCom_1")->trigger();
    EXPECT_EQ(Panel2(), "Connect Ready.");
}

// A run with no board says "Not connected" on the bar, and that stays true:
// once a board answers on a port (the status bar says "Connect Ready."), the
// reason goes; a port whose board does not answer leaves it.
TEST_F(Person_Test, NotConnectedStaysOnlyWhileNoBoardIsConnected) {
    Open("");
    auto* bar = Find<QProgressBar>("ProgressBar1");
    auto* detail = Find<QLabel>("lblResult_Detail");
    Check("chkErase_Chip")->setChecked(true);
    Find<QPushButton>("cmdAuto")->click();
    ASSERT_EQ(Result(bar), "Not connected");
    EXPECT_EQ(Alerts.size(), 1);

    Sim_Process other({"--identity", "SOMETHING ELSE"});
    ASSERT_TRUE(other.Ok()) << other.Error();
    Port->Map_Slot(1, other.Path());
    Action("mnuCom_1")->trigger();
    EXPECT_EQ(Panel2(), "Programmer not found!!!.");
    EXPECT_EQ(Result(bar), "Not connected");

    Sim = std::make_unique<Sim_Process>(std::vector<std::string>{"--chip", "AT89S2051"});
    ASSERT_TRUE(Sim->Ok()) << Sim->Error();
    Port->Map_Slot(2, Sim->Path());
    // The new port shows once the ports are scanned again, and the scan says
    // what it found.
    Action("mnuCom_Scan_Port")->trigger();
    EXPECT_TRUE(Panel2().contains("COM-1, COM-2")) << Panel2().toStdString();
    EXPECT_TRUE(Panel2().endsWith("; no board answered on COM-1, now closed."))
        << Panel2().toStdString();
    EXPECT_EQ(Panel1(), "Disconnect");
    EXPECT_EQ(Result(bar), "Not connected");
    Action("mnuCom_2")->trigger();
    EXPECT_EQ(Panel2(), "Connect Ready.");
    EXPECT_EQ(Result(bar), "");
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(detail->toolTip(), "");

    // A result that is no such reason stays when the port is chosen again.
    Action("tbrErase")->trigger();
    ASSERT_EQ(Result(bar), "Passed");
    Action("mnuCom_1")->trigger();
    Action("mnuCom_2")->trigger();
    EXPECT_EQ(Panel2(), "Connect Ready.");
    EXPECT_EQ(Result(bar), "Passed");
}

TEST_F(Person_Test, TheCodeWindowStaysOnTheScreenAndKeepsItsPlace) {
    Open("");
    const QRect screen = Window->screen()->availableGeometry();
    // The main window at the right edge: the code window goes to its left.
    Window->move(screen.right() - Window->frameGeometry().width() + 1, screen.top() + 40);
    Action("tbrViewCode")->trigger();
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(screen.contains(view->frameGeometry())) << "off the screen";

    // It can be made taller (more rows), and not wider than its columns and
    // buttons need; narrower (a small screen), the grid scrolls across.
    EXPECT_GT(view->maximumHeight(), view->minimumHeight());
    EXPECT_EQ(view->maximumWidth(), view->width());
    EXPECT_LT(view->minimumWidth(), view->width());
    view->resize(view->minimumWidth(), view->height());
    QApplication::processEvents();
    EXPECT_GT(view->Grid().horizontalScrollBar()->maximum(), 0);
    const int text = ui::Code_Buffer_Model::Text_Column;
    EXPECT_GE(view->Grid().columnWidth(text),
              static_cast<QAbstractItemView&>(view->Grid()).sizeHintForColumn(text));
    view->resize(view->maximumWidth(), view->height());
    const int rows_before = view->Grid().rowAt(view->Grid().viewport()->height() - 1);
    view->resize(view->width(), view->height() + 200);
    view->move(screen.left() + 10, screen.top() + 20);
    QApplication::processEvents();
    EXPECT_GT(view->Grid().rowAt(view->Grid().viewport()->height() - 1), rows_before);
    const QRect left_at = view->geometry();
    view->close();

    // Opened again in this session: where and how large it was left.
    Action("mnuFile_View_Buffer")->trigger();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), left_at);

    // Placement rules: beside on the right where it fits, else on the left,
    // else below or above the main window; else both move, side by side or
    // one above the other; else the window gets shorter; on a screen too
    // small for both it covers the main window only below what must stay in
    // view. Always inside the screen, never over the main window when there
    // is room.
    const QRect area(0, 0, 1000, 700);
    const QSize size(400, 300);
    const int shortest = 150;
    const struct {
        const char* Name;
        QRect Main, Keep;
        QRect Main_After, Other;
    } cases[] = {
        {"right", {10, 10, 300, 200}, {}, {10, 10, 300, 200}, {313, 10, 400, 300}},
        {"left", {600, 10, 300, 200}, {}, {600, 10, 300, 200}, {197, 10, 400, 300}},
        {"neither side: below", {200, 10, 600, 200}, {}, {200, 10, 600, 200}, {200, 213, 400, 300}},
        {"nor below: above", {10, 400, 900, 250}, {}, {10, 400, 900, 250}, {10, 97, 400, 300}},
        {"right, lifted onto the screen",
         {10, 600, 300, 200},
         {},
         {10, 600, 300, 200},
         {313, 400, 400, 300}},
        {"left of a window half off the screen",
         {900, 10, 300, 200},
         {},
         {900, 10, 300, 200},
         {497, 10, 400, 300}},
        {"both move, side by side, the shorter way",
         {300, 100, 500, 500},
         {},
         {403, 100, 500, 500},
         {0, 100, 400, 300}},
        {"both move, one above the other",
         {200, 300, 600, 380},
         {},
         {200, 17, 600, 380},
         {200, 400, 400, 300}},
        {"shorter, below", {0, 0, 900, 450}, {}, {0, 0, 900, 450}, {0, 453, 400, 247}},
        {"shorter, the main window moving up",
         {0, 300, 900, 450},
         {},
         {0, 0, 900, 450},
         {0, 453, 400, 247}},
        {"above a main window hanging off the bottom",
         {0, 500, 900, 450},
         {},
         {0, 500, 900, 450},
         {0, 197, 400, 300}},
        {"too small a screen: below what stays in view",
         {0, 0, 900, 600},
         {0, 0, 900, 250},
         {0, 0, 900, 600},
         {0, 253, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect keep = c.Keep.isEmpty() ? c.Main : c.Keep;
        const ui::Window_Places placed = ui::Place_By_Main(c.Main, keep, size, shortest, area, 3);
        EXPECT_EQ(placed.Main, c.Main_After);
        EXPECT_EQ(placed.Other, c.Other);
        EXPECT_TRUE(area.contains(placed.Other));
        EXPECT_FALSE(
            placed.Other.intersects(keep.translated(placed.Main.topLeft() - c.Main.topLeft())));
    }
}

} // namespace
} // namespace orvane::testing
