// The main window itself: what it shows, its menus, the lock-bit boxes, the COM
// menu, the file date and the settings it leaves behind.

#include "fake_sysfs.h"
#include "window_rig.h"

#include "base/intel_hex.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "ui/elided_label.h"
#include "ui/toolbar_keys.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace orvane::testing {
namespace {

using Main_Window_Test = Window_Rig;

// Plain TEST without the window rig: Toolbar_Mode is called as a free function on a button's key,
// so the mapping can be checked with no window or board.
TEST(Toolbar, KeysAndModes) {
    EXPECT_EQ(ui::Toolbar_Mode("tbrProgram"), Mode::Program);
    EXPECT_EQ(ui::Toolbar_Mode("tbrDetect_ID"), Mode::Detect_ID);
    EXPECT_EQ(ui::Toolbar_Mode("tbrViewCode"), Mode::View_Code);
    // A key without a mode gives nullopt rather than some default mode, so a caller has to check
    // the result before it uses it.
    EXPECT_EQ(ui::Toolbar_Mode("tbrConfig"), std::nullopt);
}

// Open("") gives a window with no board behind it, so the values checked here are the ones that
// hold before any connection. Names, captions and sizes are compared literally: renaming a widget
// breaks its Find as well as the comparison.
TEST_F(Main_Window_Test, ShowsItsWidgetsAsTheProgramAlwaysHad) {
    Open("");
    EXPECT_EQ(Window->objectName(), "frmMain");
    EXPECT_EQ(Window->windowTitle(), "ORVANE  [www.orvane-tools.example]");
    EXPECT_EQ(Window->size(), QSize(482, 371));
    // Equal minimum and maximum sizes are what make the window fixed, which goes with the missing
    // maximise button checked next.
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint);

    // (The tips say what each button does: see the keys and tips test.)
    const struct {
        const char *Key, *Caption;
    } buttons[] = {
        {"tbrLoad", "LOAD"},     {"tbrSave", "SAVE"},    {"tbrRead", "READ"},
        {"tbrBlank", "BLANK"},   {"tbrErase", "ERASE"},  {"tbrProgram", "PROG"},
        {"tbrVerify", "VERIFY"}, {"tbrLock", "LOCK"},    {"tbrConfig", "CONFIG"},
        {"tbrViewCode", "VCD"},  {"tbrDetect_ID", "ID"},
    };
    auto* toolbar = Find<QToolBar>("Toolbar1");
    // An ASSERT, because the loop below indexes the actions by the rows of this table: with fewer
    // actions it would read past the end of the list.
    ASSERT_EQ(toolbar->actions().size(), std::size(buttons));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        QAction* action = toolbar->actions()[static_cast<qsizetype>(i)];
        EXPECT_EQ(action->objectName(), buttons[i].Key);
        EXPECT_EQ(action->text(), buttons[i].Caption);
        EXPECT_FALSE(action->icon().isNull()) << buttons[i].Key;
        // Every button fits: none is pushed into the overflow menu.
        QWidget* button = toolbar->widgetForAction(action);
        // widgetForAction gives null for an action that has no widget in the bar, and the next
        // line dereferences the result.
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << buttons[i].Key;
    }

    EXPECT_EQ(Find<QLabel>("lblFile_Date_Time")->text(), "--/--/--");
    EXPECT_EQ(Panel1(), "Disconnect");
    EXPECT_EQ(Panel2(), ui::Connect_Hint); // no board yet: how to connect one
    auto* list = Find<QComboBox>("cmbDevice_List");
    EXPECT_EQ(list->count(), 9);
    EXPECT_EQ(list->currentText(), "AT89S2051");
    EXPECT_EQ(Find<QLabel>("lblFlash_Memory")->text(), "2 KB");
    EXPECT_FALSE(Find<QLabel>("lblDevice_Note")->text().isEmpty());

    // Enabled is the state expected with the AT89S2051 selected. It depends on the chip: Lock Bit3
    // is grey here, while the lock-bit test picks an AT89S51 to get it live.
    const struct {
        const char *Name, *Caption;
        bool Enabled;
    } boxes[] = {
        {"chkDetect_ID", "Detect ID", false},    {"chkErase_Chip", "Erase Chip", true},
        {"chkBlank_Check", "Blank Check", true}, {"chkProgram_Code", "Program Code", true},
        {"chkVerify_Code", "Verify Code", true}, {"chkWrite_Config", "Write Conig", false},
        {"chkLock_Bit", "Lock Bit", true},       {"chkLock_Bit1", "Lock Bit1", true},
        {"chkLock_Bit2", "Lock Bit2", true},     {"chkLock_Bit3", "Lock Bit3", false},
    };
    for (const auto& box : boxes) {
        QCheckBox* check = Check(box.Name);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), box.Caption);
        EXPECT_EQ(check->isEnabled(), box.Enabled) << box.Name; // AT89S2051: no Lock Bit3
        EXPECT_FALSE(check->isChecked());
    }
    auto* auto_button = Find<QPushButton>("cmdAuto");
    EXPECT_EQ(auto_button->text(), "AUTO PROGRAM");
    EXPECT_TRUE(auto_button->font().bold());
    // READ LOCK stands in the Lock Bit frame, whole inside the window.
    auto* read_lock = Find<QPushButton>("cmdRead_Lock");
    EXPECT_EQ(read_lock->text(), "READ LOCK");
    EXPECT_TRUE(Find<QGroupBox>("fraLock_Bit")->isAncestorOf(read_lock));
    EXPECT_TRUE(read_lock->isVisible());
    // The button's own position is relative to its parent frame, so its corner is mapped to window
    // coordinates before the rectangle is compared with the window's.
    EXPECT_TRUE(Window->rect().contains(
        QRect(read_lock->mapTo(Window.get(), QPoint(0, 0)), read_lock->size())));
    // CONFIG has nothing to do on this programmer.
    EXPECT_FALSE(Action("tbrConfig")->isEnabled());
    EXPECT_NE(Find<QProgressBar>("ProgressBar1"), nullptr);
    EXPECT_NE(Find<QStatusBar>("StatusBar1"), nullptr);
    // Both timers have to be running at one tick per second as soon as the window is open, even
    // with no port connected.
    for (const char* timer : {"tmrTime_Out", "tmrFile_Update"}) {
        auto* t = Find<QTimer>(timer);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), 1000) << timer;
        EXPECT_TRUE(t->isActive()) << timer;
    }
}

TEST_F(Main_Window_Test, MenusHaveTheirItemsAndHiddenParts) {
    Open("");
    QStringList bar;
    for (QAction* menu : Window->menuBar()->actions())
        if (menu->isVisible()) bar << menu->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Action", "&COM", "&Option", "&Help"}));

    // Turns a menu into a list that can be compared in one step: a separator becomes "-", a
    // visible item its text, a hidden item its text in brackets. So "(Orvane ISP Adapter)" below
    // means that the item exists but is not shown. The order of the items is checked too.
    const auto texts = [&](const char* menu) {
        QStringList out;
        for (QAction* a : Find<QMenu>(menu)->actions())
            out << (a->isSeparator() ? "-" : a->isVisible() ? a->text() : "(" + a->text() + ")");
        return out;
    };
    EXPECT_EQ(texts("mnuFile"),
              (QStringList{"&Load File", "&Save File", "&Recent Files", "View &Buffer", "-",
                           "&Production...", "-", "S&top", "-", "E&xit"}));
    EXPECT_EQ(texts("mnuAction"),
              (QStringList{"&Read", "&Blank Check", "&Erase", "&Program", "&Verify",
                           "&Secure Device", "Read &Lock", "Read &ID", "Read &Checksum", "-",
                           "&Auto Program", "-", "Reset"}));
    // Reset has nothing to do: always grey.
    EXPECT_FALSE(Action("mnuAction_Reset")->isEnabled());
    EXPECT_EQ(texts("mnuCom"), (QStringList{"COM-1", "COM-2", "COM-3", "COM-4", "COM-5", "COM-6",
                                            "COM-7", "COM-8", "-", "Scan Port"}));
    EXPECT_EQ(texts("mnuOption"), (QStringList{"Auto reload HEX file", "Verify after program",
                                               "Check the chip's signature first"}));
    EXPECT_EQ(texts("mnuHelp"), (QStringList{"ORVANE &Help", "Check firmware version", "-",
                                             "&About", "(Orvane ISP Adapter)"}));
    EXPECT_TRUE(Action("mnuOption_Auto_Reload")->isChecked());
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(Find<QAction>(QByteArray("mnuCom_" + QByteArray::number(n)).constData())
                        ->isCheckable());

    // The right mouse button on the window's own surface pops up "&Action".
    auto* action_menu = Find<QMenu>("mnuAction");
    QTest::mouseClick(Window->centralWidget(), Qt::RightButton, {}, QPoint(2, 2));
    // mouseClick has already returned while the menu is up, so the menu opens without blocking. It
    // has to be hidden by hand, or the check after the second click would still see this first
    // popup.
    EXPECT_TRUE(action_menu->isVisible());
    action_menu->hide();
    // ... but not on a widget.
    QTest::mouseClick(Find<QLabel>("lblDevice_Note"), Qt::RightButton);
    EXPECT_FALSE(action_menu->isVisible());

    // About: centred over the window, with its texts.
    QRect about_geometry;
    QString version;
    // Takes the place of showing the dialog modally. The geometry and the label are read before
    // accept(), while the dialog is still at hand, and the name is added to Dialogs here because
    // the check below relies on it.
    Asker.Modal = [&](QDialog& dialog) {
        Dialogs << dialog.objectName();
        about_geometry = dialog.frameGeometry();
        if (auto* label = dialog.findChild<QLabel*>("lblVersion")) version = label->text();
        dialog.accept();
    };
    // The handler runs inside trigger(), so the captured values are ready when it returns.
    Action("mnuHelp_About")->trigger();
    EXPECT_EQ(Dialogs, QStringList{"frmAbout"});
    EXPECT_EQ(version, "Version 2.0.0");
    // Centres are whole pixels, so odd and even sizes can leave them slightly apart: one pixel off
    // in x and one in y gives a length of 2, which still passes.
    EXPECT_LE((about_geometry.center() - Window->frameGeometry().center()).manhattanLength(), 2);

    // The hidden help item opens a window that is not modal, beside the main one.
    Action("mnuHelp_Adapter")->trigger();
    ASSERT_NE(Window->Help_View(), nullptr);
    EXPECT_TRUE(Window->Help_View()->isVisible());
    EXPECT_FALSE(Window->Help_View()->isModal());
    EXPECT_TRUE(
        Window->screen()->availableGeometry().contains(Window->Help_View()->frameGeometry()));
    // Closing the main window has to take the help window with it. Window still holds the main
    // window object after close(), so Help_View() can be asked again.
    Window->close();
    EXPECT_FALSE(Window->Help_View()->isVisible());
}

// The rule under test is that a higher lock bit implies the lower ones, so the states reached are
// 000, 100, 110 and 111, and a click that would break the chain moves the other boxes along.
TEST_F(Main_Window_Test, LockBitBoxesFollowTheRulesWhenClicked) {
    Open("");
    Choose_Chip("AT89S51"); // has a Lock Bit3
    QCheckBox* bit1 = Check("chkLock_Bit1");
    QCheckBox* bit2 = Check("chkLock_Bit2");
    QCheckBox* bit3 = Check("chkLock_Bit3");
    // A disabled box ignores mouse clicks, so without a live Bit3 the click sequence below would
    // mean nothing.
    ASSERT_TRUE(bit3->isEnabled());
    // Writes the boxes as three digits in the order Bit1, Bit2, Bit3: "110" is Bit1 and Bit2
    // ticked, Bit3 clear.
    const auto state = [&] {
        return QString("%1%2%3")
            .arg(bit1->isChecked())
            .arg(bit2->isChecked())
            .arg(bit3->isChecked());
    };
    // The rows build on each other and cannot be reordered: each click starts from the state the
    // row before it left. From 000 the boxes go 111, 000, 110, 100, 111, 100. The last two rows
    // repeat Bit2 off with Bit3 really ticked, which the fourth row could not show.
    const struct {
        QCheckBox* Box;
        const char* After;
    } clicks[] = {
        {bit3, "111"},                // Bit3 on sets Bit1 and Bit2
        {bit1, "000"},                // Bit1 off clears the others
        {bit2, "110"},                // Bit2 on sets Bit1
        {bit2, "100"},                // Bit2 off clears Bit3 (already clear), Bit1 stays
        {bit3, "111"}, {bit2, "100"}, // Bit2 off clears Bit3
    };
    for (const auto& click : clicks) {
        QTest::mouseClick(click.Box, Qt::LeftButton);
        EXPECT_EQ(state(), click.After) << click.Box->objectName().toStdString();
    }
}

TEST_F(Main_Window_Test, ComMenuChecksTheChosenPortOnly) {
    Open("AT89S2051");
    EXPECT_EQ(Panel1(), " COM-1");
    EXPECT_EQ(Panel2(), "Connect Ready.");
    EXPECT_EQ(Action("mnuCom_1")->statusTip(), QString::fromStdString(Sim->Path()));

    Sim_Process second({"--chip", "AT89S2051"});
    ASSERT_TRUE(second.Ok()) << second.Error();
    // The slot has to point at the second simulator before COM-2 is chosen, since choosing the
    // item opens the port at once.
    Port->Map_Slot(2, second.Path());
    Action("mnuCom_2")->trigger();
    EXPECT_EQ(Panel1(), " COM-2");
    EXPECT_EQ(Panel2(), "Connect Ready.");
    // Goes through the eight items rather than just COM-2, so that a check mark left behind on
    // COM-1 is caught.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(
            Find<QAction>(QByteArray("mnuCom_" + QByteArray::number(n)).constData())->isChecked(),
            n == 2)
            << n;
    // Connecting costs the board exactly one exchange, the "90". The comparison is with the whole
    // list, so any extra command fails it.
    EXPECT_EQ(second.Commands(), std::vector<std::string>{"90"});

    // Choosing the checked item again neither reopens nor asks the board.
    Action("mnuCom_2")->trigger();
    EXPECT_TRUE(Action("mnuCom_2")->isChecked());
    EXPECT_EQ(second.Commands(), std::vector<std::string>{"90"});

    Action("mnuHelp_Check_Firmware")->trigger();
    EXPECT_TRUE(Panel2().startsWith("Firmware Version : ")) << Panel2().toStdString();

    // A scan keeps the working connection and says so.
    Action("mnuCom_Scan_Port")->trigger();
    EXPECT_EQ(Panel1(), " COM-2");
    EXPECT_TRUE(Panel2().contains(" found (COM-")) << Panel2().toStdString();
    EXPECT_TRUE(Panel2().endsWith("; COM-2 keeps its board.")) << Panel2().toStdString();
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(
            Find<QAction>(QByteArray("mnuCom_" + QByteArray::number(n)).constData())->isChecked(),
            n == 2);
    // The scan must not move the chosen port, neither in the program's state nor in the menu.
    EXPECT_EQ(Application().State.Com_Port, 2);
    // The list holds the whole session: one "90" from connecting, then "90" and "91" added by the
    // firmware check and the scan together. Choosing the checked item again added nothing.
    EXPECT_EQ(second.Commands(), (std::vector<std::string>{"90", "90", "91"}));
}

// A slot mapped to a USB adapter by its serial number (--com 2=usb:SERIAL)
// follows the adapter, and each COM item's status tip says what adapter is
// there; a sysfs tree of the test's own stands in for /sys.
TEST_F(Main_Window_Test, ComItemsNameTheirUsbAdapters) {
    // The fake tree is put in use before the window opens, so that no lookup made by the window
    // depends on the adapters plugged into the machine running the test.
    Fake_Sysfs sysfs(Dir.File("sys"));
    sysfs.Use();
    Open("AT89S2051");
    Sim_Process second({"--chip", "AT89S2051"});
    ASSERT_TRUE(second.Ok()) << second.Error();
    Port->Map_Slot(2, "usb:A50285BI");
    // Emits the menu's signal by hand: the tips are renewed when the menu is about to show, and
    // this does it without popping the menu up. At this point the tree holds no adapter with the
    // serial number, so the slot leads nowhere and the tip is empty.
    Find<QMenu>("mnuCom")->aboutToShow();
    EXPECT_EQ(Action("mnuCom_2")->statusTip(), "") << "not plugged in";

    // The entry ties the adapter's serial number to the simulator's device path, so that opening
    // COM-2 reaches the second board. The five texts return in the tip as maker, product, serial
    // number and, in brackets, the two ids as 0403:6001.
    sysfs.Add_Usb("ttyUSB0", second.Path(),
                  {"0403", "6001", "A50285BI", "FTDI", "FT232R USB UART"});
    // A port without USB data gives a tip with the bare path, as checked for COM-1 below.
    sysfs.Add_Builtin("ttyS0", Sim->Path());
    // The signal is needed a second time, because the tip read above was made before the adapter
    // was added.
    Find<QMenu>("mnuCom")->aboutToShow();
    EXPECT_EQ(Action("mnuCom_2")->statusTip(),
              QString::fromStdString(second.Path() +
                                     ": FTDI FT232R USB UART, serial A50285BI (0403:6001)"));
    EXPECT_EQ(Action("mnuCom_1")->statusTip(), QString::fromStdString(Sim->Path()));
    Action("mnuCom_2")->trigger();
    EXPECT_EQ(Panel1(), " COM-2");
    EXPECT_EQ(Panel2(), "Connect Ready.");
    EXPECT_EQ(second.Commands(), std::vector<std::string>{"90"});
}

TEST_F(Main_Window_Test, APortInUseIsOneNoticeThatSaysWhoHoldsIt) {
    Open("AT89S2051");
    // Another program holds the second board; COM-2 names it by a symlink.
    Sim_Process second({"--chip", "AT89S2051"});
    ASSERT_TRUE(second.Ok()) << second.Error();
    // A second port object in this same process plays the other program, which is why the PID and
    // name expected in the message are the test's own. It stays open to the end of the test.
    Qt_Serial_Port holder;
    holder.Map_Slot(1, second.Path());
    std::string reason;
    ASSERT_TRUE(holder.Open(1, Port_Settings, reason)) << reason;
    const QString link = QString::fromStdString(Dir.File("programmer"));
    // QFile::link takes the target first and the link's name second. The message must show the
    // link, the name the slot was mapped to, and not the path behind it.
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.Path()), link));
    Port->Map_Slot(2, link.toStdString());
    Action("mnuCom_Scan_Port")->trigger();
    // A port that is held still counts as present after the scan, so its item can be chosen. Were
    // it grey, trigger() would do nothing and the checks below would fail for the wrong reason.
    ASSERT_TRUE(Action("mnuCom_2")->isEnabled());

    Action("mnuCom_2")->trigger();
    // Linux gives the process's own name here, followed by a newline, hence the trimmed() below.
    QFile comm("/proc/self/comm");
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = "PID " + QString::number(QCoreApplication::applicationPid()) + ", " +
                         QString::fromLatin1(comm.readAll()).trimmed();
    EXPECT_EQ(Messages,
              QStringList{"COM-2 (" + link + ") is in use by another program (" + self + ")."});
    // The refused open ends with the one message: the alert about a missing board must not follow
    // it.
    EXPECT_TRUE(Alerts.isEmpty());
    EXPECT_EQ(Panel1(), "Disconnect");
    EXPECT_EQ(Panel2(), "Port in use.");
    // Neither the scan nor the refused open may have sent a command to a board that someone else
    // is using.
    EXPECT_TRUE(second.Commands().empty());
}

// A status text longer than its panel (a scan that found eight ports) ends in
// an ellipsis, with the whole text in its tip; the window keeps its width.
TEST_F(Main_Window_Test, ALongStatusTextIsCutNeverWidensTheWindow) {
    Open("AT89S2051");
    const int width = Window->width();
    auto* panel = Find<ui::Elided_Label>("StatusBar1_Panel2");
    ASSERT_NE(panel, nullptr);
    // Keeps the seven simulators running until the test ends; a board destroyed inside the loop
    // would take its port away before the scan. With COM-1 they make the eight ports expected
    // below.
    std::vector<std::unique_ptr<Sim_Process>> boards;
    for (int slot = 2; slot <= 8; ++slot) {
        boards.push_back(std::make_unique<Sim_Process>(std::vector<std::string>{"--silent"}));
        ASSERT_TRUE(boards.back()->Ok()) << boards.back()->Error();
        Port->Map_Slot(slot, boards.back()->Path());
    }
    Action("mnuCom_Scan_Port")->trigger();
    // Lets pending layout and paint events run, so that the widths and the shortened text are
    // measured in their final state.
    QApplication::processEvents();
    const QString said = Panel2();
    ASSERT_TRUE(said.startsWith("8 ports found")) << said.toStdString();
    // Proves that the text really is too long for the panel. If it fitted, the ellipsis check
    // would have nothing to show.
    EXPECT_GT(panel->fontMetrics().horizontalAdvance(said), panel->width());
    EXPECT_TRUE(panel->Shown_Text().endsWith(QChar(0x2026))) << panel->Shown_Text().toStdString();
    EXPECT_EQ(panel->Full_Text(), said); // shown whole in its tip, as any cut label
    EXPECT_EQ(Window->width(), width);
    EXPECT_LE(panel->geometry().right(), Window->width());
}

TEST_F(Main_Window_Test, FileDateFollowsTheFileOnlyWithAutoReload) {
    Open("");
    const std::string path = Write_Hex(32);
    QString filter;
    // Answers the file dialog with the path and keeps the filter it was asked with, so no real
    // dialog opens.
    Asker.Open_File = [&](const QString& asked) {
        filter = asked;
        return QString::fromStdString(path);
    };
    Action("mnuFile_Load")->trigger();
    EXPECT_EQ(filter, "Hex File(*.hex);;Text File(*.txt)");
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(path));
    auto* date = Find<QLabel>("lblFile_Date_Time");
    // The expected text is computed from the file itself, so the test does not depend on the clock
    // or the time zone.
    const QString loaded = QString::fromStdString(File_Date_Text(path));
    EXPECT_EQ(date->text(), loaded);

    // A marker no refresh would write: if it is still there, the label was left alone; if the date
    // is back, the refresh wrote it.
    date->setText("before");
    // Auto reload is ticked when the window opens, so the first trigger turns it off and the
    // second turns it on again.
    Action("mnuOption_Auto_Reload")->trigger(); // off
    EXPECT_FALSE(Action("mnuOption_Auto_Reload")->isChecked());
    Window->Refresh_File_Date();
    EXPECT_EQ(date->text(), "before");

    Action("mnuOption_Auto_Reload")->trigger(); // on again
    Window->Refresh_File_Date();
    EXPECT_EQ(date->text(), loaded);

    // A file that has gone is ignored: the label keeps its text.
    Find<QLineEdit>("txtFile_Name")->setText(QString::fromStdString(Dir.File("gone.hex")));
    Window->Refresh_File_Date();
    EXPECT_EQ(date->text(), loaded);
}

TEST_F(Main_Window_Test, ClosingWritesTheSettingsOnce) {
    Open("AT89S2051");
    Choose_Chip("AT89LP4052");
    QTest::mouseClick(Check("chkErase_Chip"), Qt::LeftButton);
    QTest::mouseClick(Check("chkLock_Bit2"), Qt::LeftButton); // sets Lock Bit1 too
    Action("mnuOption_Auto_Reload")->trigger();
    const std::string hex = Write_Hex(16);
    Load(hex);

    // With no operation running the close is accepted at once, so the settings file can be read
    // straight after it.
    EXPECT_TRUE(Window->close());
    const QStringList lines = Config_Lines();
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[1], "COM PORT =  1");
    EXPECT_EQ(lines[2], "DEVICE =  3");
    // The chip is stored as a number, not by name: 3 for the AT89LP4052 here, 5 for the AT89S52 in
    // the start-up test below. Changing the numbering would make existing settings files select
    // another chip.
    EXPECT_EQ(lines[3], "AUTO-RELOAD FILE = 0");
    EXPECT_EQ(lines[5], "ERASE CHIP =  1");
    EXPECT_EQ(lines[11], "LOCK BIT-1 =  1");
    EXPECT_EQ(lines[12], "LOCK BIT-2 =  1");
    EXPECT_EQ(lines[13], "LOCK BIT-3 =  0");
    EXPECT_EQ(lines[14], QString::fromStdString(hex));

    // Written once: a later change is not saved by closing again.
    QFile::remove(QString::fromStdString(Config_Path));
    // The file was removed first, so a second write would show up as a file that exists again.
    Window->close();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Config_Path)));
}

// Exit must save as closing does, here with no board connected, and be finished by the time
// trigger() returns.
TEST_F(Main_Window_Test, ExitWritesTheSettingsAndEnds) {
    Open("");
    Action("mnuFile_Exit")->trigger();
    EXPECT_EQ(Config_Lines().size(), 15);
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(Main_Window_Test, SettingsOfTheLastRunAreRestored) {
    {
        Open("AT89S2051");
        Choose_Chip("AT89S52");
        QTest::mouseClick(Check("chkVerify_Code"), Qt::LeftButton);
        Window->close();
        // The window was built on a reference to *Port, so it has to go before Port is replaced
        // below.
        Window.reset();
    }
    Port = std::make_unique<Qt_Serial_Port>();
    Port->Map_Slot(1, Sim->Path());
    // Built by hand on the same Config_Path, so that it starts from the file the first window
    // wrote. The port object is new too, with COM-1 mapped again, because mappings belong to the
    // port object.
    Window = std::make_unique<ui::Main_Window>(*Port, Config_Path, Asker);
    Window->show();
    Window->Load();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
    EXPECT_EQ(Find<QComboBox>("cmbDevice_List")->currentText(), "AT89S52");
    EXPECT_TRUE(Check("chkVerify_Code")->isChecked());
    EXPECT_EQ(Panel1(), " COM-1");
    EXPECT_EQ(Panel2(), "Connect Ready.");
    EXPECT_TRUE(Action("mnuCom_1")->isChecked());
}

TEST_F(Main_Window_Test, ClosingDuringStartUpWaitsForItAndKeepsTheSettings) {
    // The last run used COM-1, the AT89S52 and Erase Chip; the board on COM-1
    // now stays silent, so start-up waits out the reply time-out.
    ASSERT_NO_FATAL_FAILURE(Show_With_Silent_Board());
    bool refused = false;
    // Fires while Load() is still waiting for the silent board, which works because that wait lets
    // events run. close() returns false when the window refuses, so refused turns true. If Load()
    // returned within 300 ms, the flag would still be false and the test would fail.
    QTimer::singleShot(300, [&] { refused = !Window->close(); });
    Window->Load();
    EXPECT_TRUE(refused);
    EXPECT_EQ(Alerts, QStringList{Alert_Board_Not_Found});
    // The refused close is remembered and carried out after start-up. The macro keeps events
    // running for up to five seconds until the window has gone.
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 5000);
    const QStringList lines = Config_Lines();
    ASSERT_EQ(lines.size(), 15);
    // The silent board must not cost the user the stored choice: port, chip and ticked box are
    // written back as they were read.
    EXPECT_EQ(lines[1], "COM PORT =  1");
    EXPECT_EQ(lines[2], "DEVICE =  5");
    EXPECT_EQ(lines[5], "ERASE CHIP =  1");
}

// A HEX file dropped on the window loads as LOAD does; a drop of two files or
// of something that is no local file is turned away, and a file the reader
// refuses leaves the buffer as it was.
TEST_F(Main_Window_Test, AFileDroppedOnTheWindowIsLoaded) {
    Open("");
    const std::string first = Write_Hex(32, "first.hex");
    // Plays a drop as two events sent straight to the window. The drop is sent only when the drag
    // was accepted, as a real drag would do, and the result is true only when both were taken. The
    // data object outlives both events, which merely point to it.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = Window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &dropped);
        return dropped.isAccepted();
    };
    const auto url = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path));
    };
    ASSERT_TRUE(drop({url(first)}));
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(first));
    // Offset 31 is the last byte of the 32 loaded, so the file was read to its end. It also lies
    // beyond the 16 bytes of second.hex and the single byte of broken.hex used below.
    EXPECT_EQ(Application().State.Code_Buffer[31].Wire_Text(), "FA");

    const std::string second = Write_Hex(16, "second.hex");
    EXPECT_FALSE(drop({url(first), url(second)}));
    // A web address has no local path, so it is refused even though it ends in .hex.
    EXPECT_FALSE(drop({QUrl("https://example.org/blink.hex")}));
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(first));

    const std::string broken = Dir.File("broken.hex");
    QFile file(QString::fromStdString(broken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first record's bytes add up to 01, so its checksum would have to be FF, the value that
    // brings the sum to zero modulo 256; FE is one short. The end record is correct, which leaves
    // the checksum as the reason for the refusal.
    file.write(":0100000000FE\n:00000001FF\n"); // a bad checksum
    file.close();
    // The result is not checked: whether the window accepts the drop before the reader refuses the
    // file is left open, and what counts is that the file name and the buffer stay.
    drop({url(broken)});
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(first));
    EXPECT_EQ(Application().State.Code_Buffer[31].Wire_Text(), "FA");
}

} // namespace
} // namespace orvane::testing
