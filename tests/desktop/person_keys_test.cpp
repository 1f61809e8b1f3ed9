// The main window worked from the keyboard alone, on a real X display with a
// window manager (run through with_window_manager.sh): every chip operation
// on a key, the focus staying where the person works, a result that stays in
// view until the next chip operation, and READ LOCK where it can be seen.

#include "window_rig.h"

#include "base/hex_text.h"
#include "base/image_sums.h"

#include <QApplication>
#include <QGroupBox>
#include <QInputDialog>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace orvane::testing {
namespace {

// A widget as a failure names it.
std::string Name(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : "none";
}

long Count(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// The byte Write_Hex puts at `address`.
int File_Byte(int address) {
    return (address * 7 + 0x21) & 0xFF;
}

const char* const Action_Names[] = {"mnuAction_Read",          "mnuAction_Blank_Check",
                                    "mnuAction_Erase",         "mnuAction_Program",
                                    "mnuAction_Verify",        "mnuAction_Secure_Device",
                                    "mnuAction_Read_Lock",     "mnuAction_Read_ID",
                                    "mnuAction_Read_Checksum", "mnuAction_Auto_Program"};

class Person_Keys : public Window_Rig {
  protected:
    // The window up, connected and active, as a person finds it.
    void Open_Active(std::vector<std::string> sim_args = {}) {
        ASSERT_NO_FATAL_FAILURE(Open("AT89S2051", std::move(sim_args)));
        ASSERT_NO_FATAL_FAILURE(Bring_Up(Window.get()));
    }
    // `window` active once the window manager has settled, as a person waits
    // for it.
    void Bring_Up(QWidget* window) {
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        QTest::qWait(250);
        QTRY_COMPARE(QApplication::activeWindow(), window);
    }
    // A key as a person presses it: to whatever has the focus.
    void Press(const QKeySequence& key) {
        QWidget* to = QApplication::focusWidget();
        QTest::keySequence(to ? to : Window.get(), key);
    }
    // Tab from the file name until `name` has the focus.
    void Tab_To(const char* name) {
        auto* target = Find<QWidget>(name);
        Find<QLineEdit>("txtFile_Name")->setFocus(Qt::MouseFocusReason);
        for (int presses = 0; presses < 40 && QApplication::focusWidget() != target; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target) << name;
    }
    std::vector<std::string> Sent_Since(std::size_t from) {
        const auto all = Sim->Commands();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }
    QProgressBar* Bar() { return Find<QProgressBar>("ProgressBar1"); }
    QString Result() { return Bar()->property("result").toString(); }
    QString Detail() { return Find<QLabel>("lblResult_Detail")->toolTip(); }
    // The file name box's background, where no text is drawn.
    QRgb File_Name_Ground() {
        auto* name = Find<QLineEdit>("txtFile_Name");
        return name->grab().toImage().pixel(name->width() - 8, name->height() / 2);
    }
};

// Everything a chip needs, from the keys of the Action menu: each runs its
// operation on the board and the bar shows how it went.
TEST_F(Person_Keys, EveryOperationRunsFromItsKey) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open_Active();
    const std::string hex = Write_Hex(64);
    Open_Answer = QString::fromStdString(hex);
    Press(QKeySequence::Open);
    ASSERT_EQ(Find<QLineEdit>("txtFile_Name")->text(), Open_Answer);
    QTest::mouseClick(Check("chkLock_Bit1"), Qt::LeftButton);
    QTest::mouseClick(Check("chkErase_Chip"), Qt::LeftButton);

    // What the chip holds once the file is in it: the sums READ CHECKSUM shows.
    Cell_Buffer chip;
    for (int a = 0; a < 64; ++a)
        chip[a].Set(Byte_To_Hex(File_Byte(a)));
    const Image_Sums sums = Compute_Sums(chip, 0x7FF);
    const QString checksum = QString::fromStdString("CRC-32 " + Hex32(sums.Crc32) +
                                                    " over 0000-07FF, sum " + Hex16(sums.Sum));

    const QString words = "The whole chip read: " + checksum + ".";
    const QString image = QString::fromStdString(
        "code.hex, CRC-32 " + Hex32(Compute_Sums(chip, 0x3F).Crc32) + " over 0000-003F");
    const struct {
        const char* Item;
        QKeySequence Key;
        const char* Command; // one of those it sends
        long Times;          // how often (0: at least once)
        QString Status, Detail;
        const char* Result = "Passed";
    } steps[] = {
        {"mnuAction_Read_ID", QKeySequence("Ctrl+Shift+I"), "23", 0, "Device ID = 1E23FF", ""},
        {"mnuAction_Blank_Check", QKeySequence(Qt::Key_F6), "28", 0, "Blank Chip.", ""},
        // A page further than the file, as page-written chips need it; with
        // "Verify after program" off, nothing is read back.
        {"mnuAction_Program", QKeySequence(Qt::Key_F8), "11", 12, "Program Chip Complete",
         "Wrote " + image + "; not read back.", "Written, not verified"},
        {"mnuAction_Verify", QKeySequence(Qt::Key_F9), "22", 0, "Verify Complete.",
         "The chip holds " + image + "."},
        {"mnuAction_Secure_Device", QKeySequence("Ctrl+L"), "1401", 0, "Lock bit Complete.", ""},
        {"mnuAction_Read_Lock", QKeySequence("Ctrl+Shift+L"), "24", 1, "Read Lock Bit Complete.",
         ""},
        // READ says the chip's lock bits and leaves the ticked box.
        {"mnuAction_Read", QKeySequence(Qt::Key_F5), "22", 256, "Reading Complete.",
         "The chip's lock bits: Lock Bit1 = 1, Lock Bit2 = 0, Lock Bit3 = 0."},
        {"mnuAction_Read_Checksum", QKeySequence("Ctrl+Shift+C"), "22", 256, checksum, words},
        {"mnuAction_Erase", QKeySequence(Qt::Key_F7), "10", 1, "Erase Device Complete.", ""},
        {"mnuAction_Auto_Program", QKeySequence(Qt::Key_F12), "10", 1, "Erase Device Complete.",
         ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Item);
        QAction* item = Action(step.Item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), step.Key);
        EXPECT_TRUE(Find<QMenu>("mnuAction")->actions().contains(item));
        const std::size_t sent = Sim->Commands().size();
        Press(step.Key);
        const auto commands = Sent_Since(sent);
        if (step.Times > 0)
            EXPECT_EQ(Count(commands, step.Command), step.Times);
        else
            EXPECT_GT(Count(commands, step.Command), 0);
        EXPECT_EQ(Count(commands, "03"), 1); // one operation
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "04");
        EXPECT_EQ(Panel2(), step.Status);
        EXPECT_EQ(Result(), step.Result);
        EXPECT_EQ(Detail(), step.Detail);
        EXPECT_TRUE(Alerts.isEmpty() && Messages.isEmpty()) << Messages.join("|").toStdString();
    }
}

// A second operation never starts under a running one: its keys and items
// are grey and start nothing; Reset and CONFIG, which have nothing to run, are
// grey all the time.
TEST_F(Person_Keys, KeysStartNothingWhileAnOperationRuns) {
    Open_Active({"--write-delay-us", "4000"});
    Load(Write_Hex(2048));
    QAction* reset = Action("mnuAction_Reset");
    QAction* config = Action("tbrConfig");
    const auto live_items = [&] {
        QStringList live;
        for (const char* name : Action_Names)
            if (Action(name)->isEnabled()) live << name;
        return live;
    };
    ASSERT_EQ(live_items().size(), static_cast<qsizetype>(std::size(Action_Names)));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(config->isEnabled());

    QStringList during = {"not looked at"};
    bool grey_during = true;
    QTimer::singleShot(300, Window.get(), [&] {
        during = live_items();
        grey_during = !reset->isEnabled() && !config->isEnabled();
        for (const char* key : {"F5", "F6", "F7", "F8", "F9", "F12", "Ctrl+L", "Ctrl+Shift+L",
                                "Ctrl+Shift+I", "Ctrl+Shift+C"})
            Press(QKeySequence(key));
        for (const char* name : Action_Names)
            Action(name)->trigger();
        reset->trigger();
    });
    const std::size_t sent = Sim->Commands().size();
    Press(QKeySequence(Qt::Key_F8));
    EXPECT_EQ(during, QStringList{}) << during.join(",").toStdString();
    EXPECT_TRUE(grey_during);
    EXPECT_EQ(Panel2(), "Program Chip Complete");
    // One operation on the wire: the program, nothing else.
    const auto commands = Sent_Since(sent);
    EXPECT_EQ(Count(commands, "03"), 1);
    EXPECT_EQ(Count(commands, "04"), 1);
    for (const char* other : {"10", "14", "22", "23", "24", "28"})
        EXPECT_EQ(Count(commands, other), 0) << other;
    EXPECT_EQ(live_items().size(), static_cast<qsizetype>(std::size(Action_Names)));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(config->isEnabled());
}

// A result stays in view, with its sentence, the status texts and where a
// verify failed, until the next chip operation starts: looking at the buffer,
// a cancelled load, saving, editing a byte or choosing the port again leave
// it; a load that put a new image in the buffer takes it away.
TEST_F(Person_Keys, TheResultStaysUntilTheNextChipOperation) {
    Open_Active();
    auto* panel3 = Find<QLabel>("StatusBar1_Panel3");
    auto* verify_detail = Find<QLabel>("lblVerify_Detail");
    Load(Write_Hex(64, "first.hex"));
    Press(QKeySequence(Qt::Key_F8));
    ASSERT_EQ(Result(), "Written, not verified");
    // A longer file: its second half is not in the chip.
    Load(Write_Hex(128, "second.hex"));
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Detail(), "");
    Press(QKeySequence(Qt::Key_F9));
    ASSERT_EQ(Panel2(), "Verify Fail!!!.");
    ASSERT_EQ(Result(), "Failed");
    ASSERT_TRUE(panel3->isVisible());

    struct Shown {
        QString Result, Format, Style, Detail, Panel3, Verify_Detail;
        bool Panel3_Visible = false, Verify_Visible = false;
        bool operator==(const Shown&) const = default;
    };
    const auto shown = [&] {
        return Shown{
            Result(),       Bar()->format(),       Bar()->styleSheet(), Detail(),
            panel3->text(), verify_detail->text(), panel3->isVisible(), verify_detail->isVisible()};
    };
    const Shown failed = shown();
    EXPECT_TRUE(failed.Detail.startsWith("First difference at 0x0040"))
        << failed.Detail.toStdString();
    const auto close_view = [&] {
        if (Window->Code_View()) Window->Code_View()->close();
        Bring_Up(Window.get());
    };
    const struct {
        const char* What;
        std::function<void()> Do;
        const char* Status; // how the status text starts; nullptr: it stays as it was
    } keep[] = {
        {"VCD",
         [&] {
             QTest::mouseClick(Find<QToolBar>("Toolbar1")->widgetForAction(Action("tbrViewCode")),
                               Qt::LeftButton);
             close_view();
         },
         nullptr},
        {"View Buffer by its key",
         [&] {
             Press(QKeySequence("Ctrl+B"));
             close_view();
         },
         nullptr},
        {"a byte edited in the code buffer window",
         [&] {
             Press(QKeySequence("Ctrl+B"));
             Bring_Up(Window->Code_View());
             Input_Answers = {"5A"};
             Press(QKeySequence(Qt::Key_Space));
             close_view();
         },
         nullptr},
        {"a cancelled load",
         [&] {
             Open_Answer.clear();
             Press(QKeySequence::Open);
         },
         nullptr},
        {"a save",
         [&] {
             Save_Answer = QString::fromStdString(Dir.File("saved.hex"));
             Press(QKeySequence::Save);
         },
         "Save file complete"},
        {"the firmware asked for", [&] { Action("mnuHelp_Check_Firmware")->trigger(); },
         "Firmware Version : "},
    };
    for (const auto& k : keep) {
        SCOPED_TRACE(k.What);
        const QString status = Panel2();
        k.Do();
        EXPECT_TRUE(shown() == failed) << Result().toStdString() << " / " << Detail().toStdString();
        if (k.Status)
            EXPECT_TRUE(Panel2().startsWith(k.Status)) << Panel2().toStdString();
        else
            EXPECT_EQ(Panel2().toStdString(), status.toStdString());
    }
    EXPECT_EQ(Application().State.Code_Buffer[0].Text(), "5A"); // the edit was made

    // A load that replaced the buffer: the result went with the old image.
    Open_Answer = QString::fromStdString(Write_Hex(32, "third.hex"));
    Press(QKeySequence::Open);
    EXPECT_EQ(Result(), "");
    EXPECT_FALSE(Bar()->isTextVisible());
    EXPECT_EQ(Detail(), "");
    EXPECT_FALSE(panel3->isVisible());
    // The next chip operation shows its own.
    Press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Result(), "Passed");
}

// After a byte is edited in the code buffer window, the keys go on to its
// grid: not to the main window's file name.
TEST_F(Person_Keys, AnEditInTheCodeWindowKeepsTheFocusOnTheGrid) {
    Open_Active();
    const std::string hex = Write_Hex(32);
    Load(hex);
    // The real input box, answered with the keyboard once it is up.
    Asker.Input = nullptr;
    Asker.Modal = nullptr;
    QTimer answer;
    int typed = 0;
    QPointer<QInputDialog> answered;
    int waited = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || box == answered) return;
        auto* text = box->findChild<QLineEdit*>();
        if (!text || !text->hasFocus() || !box->windowHandle()->isActive()) {
            // Never a test that hangs on a box that does not come up right.
            if (++waited > 100) box->reject();
            return;
        }
        answered = box;
        ++typed;
        QTest::keyClicks(text, "5a");
        QTest::keyClick(text, Qt::Key_Return);
    });
    answer.start(50);

    Press(QKeySequence("Ctrl+B"));
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&view->Grid()));
    for (int column : {1, 2}) {
        SCOPED_TRACE(column);
        view->Grid().setCurrentIndex(view->Model().index(0, column));
        Press(QKeySequence(Qt::Key_Space));
        // Once the window manager has settled who is active.
        QTest::qWait(400);
        EXPECT_EQ(Name(QApplication::activeWindow()), Name(view));
        EXPECT_EQ(Name(QApplication::focusWidget()), Name(&view->Grid()));
        // The next key moves on in the grid.
        Press(QKeySequence(Qt::Key_Right));
        EXPECT_EQ(view->Grid().currentIndex().column(), column + 1);
    }
    answer.stop();
    EXPECT_EQ(typed, 2);
    EXPECT_EQ(Application().State.Code_Buffer[0].Text(), "5A");
    EXPECT_EQ(Application().State.Code_Buffer[1].Text(), "5A");
    EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), QString::fromStdString(hex));
}

// A run started from the keyboard leaves the focus where it was: on AUTO
// PROGRAM, on a box, on the chip list. While it runs the focus is not handed
// to the file name, which shows it can't be changed.
TEST_F(Person_Keys, ARunFromTheKeyboardLeavesTheFocusWhereItWas) {
    Open_Active();
    Load(Write_Hex(256));
    QTest::mouseClick(Check("chkErase_Chip"), Qt::LeftButton);
    const QRgb idle_ground = File_Name_Ground();
    const struct {
        const char* Focus;
        QKeySequence Key;
        const char* Status;
    } cases[] = {
        {"cmdAuto", QKeySequence(Qt::Key_Space), "Erase Device Complete."},
        {"chkBlank_Check", QKeySequence(Qt::Key_F7), "Erase Device Complete."},
        {"cmbDevice_List", QKeySequence(Qt::Key_F5), "Reading Complete."},
        {"cmdRead_Lock", QKeySequence(Qt::Key_Space), "Read Lock Bit Complete."},
        {"txtFile_Name", QKeySequence(Qt::Key_F6), "Blank Chip."},
    };
    auto* file_name = Find<QLineEdit>("txtFile_Name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Focus);
        ASSERT_NO_FATAL_FAILURE(Tab_To(c.Focus));
        QWidget* had = QApplication::focusWidget();
        bool looked = false, read_only = false;
        QWidget* focus_during = nullptr;
        QRgb ground_during = 0;
        QTimer::singleShot(0, Window.get(), [&] {
            looked = true;
            focus_during = QApplication::focusWidget();
            read_only = file_name->isReadOnly();
            ground_during = File_Name_Ground();
        });
        Press(c.Key);
        ASSERT_TRUE(looked);
        EXPECT_EQ(Panel2(), c.Status);
        EXPECT_TRUE(read_only);
        EXPECT_NE(ground_during, idle_ground) << "the file name looks as if it could be typed in";
        if (had != file_name) {
            EXPECT_NE(Name(focus_during), Name(file_name));
        }
        EXPECT_EQ(Name(QApplication::focusWidget()), Name(had));
        EXPECT_EQ(File_Name_Ground(), idle_ground);
        // A key typed next does not land in the file name.
        const QString name = file_name->text();
        if (had != file_name) QTest::keyClicks(QApplication::focusWidget(), "q");
        EXPECT_EQ(file_name->text().toStdString(), name.toStdString());
    }
}

// The Action menu is on the menu bar, within reach of Alt+A; READ LOCK stands
// whole in the window, in the Lock Bit frame, and nothing else is squeezed
// out of sight for it.
TEST_F(Person_Keys, TheActionMenuAndReadLockAreInView) {
    Open_Active();
    auto* menu = Find<QMenu>("mnuAction");
    EXPECT_TRUE(Window->menuBar()->actions().contains(menu->menuAction()));
    EXPECT_TRUE(menu->menuAction()->isVisible());
    QTest::keyClick(Window.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(menu->geometry()));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // No key is taken twice: a key two actions share runs neither.
    QMap<QString, QString> owners;
    for (QAction* action : Window->findChildren<QAction*>()) {
        const QString key = action->shortcut().toString();
        if (key.isEmpty()) continue;
        EXPECT_FALSE(owners.contains(key))
            << key.toStdString() << ": " << owners.value(key).toStdString() << " and "
            << action->objectName().toStdString();
        owners[key] = action->objectName();
    }
    EXPECT_GE(owners.size(), 14);

    auto* read_lock = Find<QPushButton>("cmdRead_Lock");
    const QRect at(read_lock->mapTo(Window.get(), QPoint(0, 0)), read_lock->size());
    EXPECT_TRUE(read_lock->isVisible());
    EXPECT_TRUE(Window->rect().contains(at));
    EXPECT_TRUE(Find<QGroupBox>("fraLock_Bit")->isAncestorOf(read_lock));
    EXPECT_EQ(Window->childAt(at.center()), read_lock);
    EXPECT_GE(read_lock->width(), read_lock->sizeHint().width());
    // The chip's note above it is still whole.
    auto* note = Find<QLabel>("lblDevice_Note");
    EXPECT_LE(note->heightForWidth(note->width()), note->height());
    for (const char* box : {"chkLock_Bit1", "chkLock_Bit2", "chkLock_Bit3"})
        EXPECT_GE(Check(box)->width(), Check(box)->sizeHint().width()) << box;
}

} // namespace
} // namespace orvane::testing
