// Where the windows go and what they say, as a person on a laptop screen
// (1366x768, see tests/gui/CMakeLists.txt) meets them: the code buffer window
// beside the main window and never over its working part, the main window
// coming forward when clicked, the file dialogs inside the screen, the file
// named on the command line, a recent file that is gone, the extension of a
// saved file and the byte edit. Run on a real X display with openbox
// (with_window_manager.sh); clicks and keys go through the X server
// (xdotool), so the window manager sees them as a person's.

#include "window_rig.h"

#include "ui/production_window.h"
#include "ui/recent_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <functional>

namespace orvane::testing {
namespace {

// The settings file of a last run whose file is `file`: no port, the
// AT89S2051, nothing ticked.
void Write_Settings(const std::string& path, const std::string& file) {
    QFile out(QString::fromStdString(path));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const std::string text = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\nCOM PORT =  0\r\n"
                             "DEVICE =  0\r\nAUTO-RELOAD FILE = 0\r\nDETECT ID =  0\r\n"
                             "ERASE CHIP =  0\r\nBLANK CHECK =  0\r\nPROGRAM CODE =  0\r\n"
                             "DETECT ID =  0\r\nWRITE CONFIG =  0\r\nWRITE LOCK BIT =  0\r\n"
                             "LOCK BIT-1 =  0\r\nLOCK BIT-2 =  0\r\nLOCK BIT-3 =  0\r\n" +
                             file + "\r\n";
    out.write(text.data(), static_cast<qint64>(text.size()));
}

QString Rect_Text(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class Person_Places : public Window_Rig {
  protected:
    void SetUp() override {
        Window_Rig::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through with_window_manager.sh";
    }

    // Waits until `holds` does, for at most `ms` milliseconds.
    static bool Eventually(const std::function<bool()>& holds, int ms) {
        return QTest::qWaitFor([&] { return holds(); }, ms);
    }

    static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Runs xdotool (or another X tool) on the test's display.
    static QString X_Tool(const QString& program, const QStringList& args) {
        QProcess tool;
        tool.start(program, args);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                          << " failed (scripts/deps installs xdotool and x11-utils): "
                          << tool.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }
    // A real click (through the X server) at a point of the screen.
    static void Click_At(QPoint global) {
        X_Tool("xdotool", {"mousemove", "--sync", QString::number(global.x()),
                           QString::number(global.y()), "click", "1"});
    }
    static void Keys(const QStringList& keys) {
        QStringList args{"key", "--delay", "30"};
        X_Tool("xdotool", args + keys);
    }
    // Where the X server has `window` (its inside, or with `frame` the window
    // manager's frame around it): what the window manager did, not what Qt
    // expects of it; in Qt's pixels (the X server's divided by the scale).
    static QRect On_Screen(const QWidget& window, bool frame = false) {
        const QRect rect = X_Rect(window, frame);
        const qreal scale = window.devicePixelRatioF();
        return QRectF(QPointF(rect.topLeft()) / scale, QSizeF(rect.size()) / scale).toAlignedRect();
    }
    static QRect X_Rect(const QWidget& window, bool frame) {
        const QString id = QString::number(window.winId());
        const QString out = X_Tool("xwininfo", {"-id", id});
        const auto value = [&](const char* name) {
            const qsizetype at = out.indexOf(QString::fromLatin1(name));
            return at < 0 ? -1
                          : out.mid(at + qsizetype(std::strlen(name))).section('\n', 0, 0).toInt();
        };
        const QRect inside(value("Absolute upper-left X:"), value("Absolute upper-left Y:"),
                           value("Width:"), value("Height:"));
        if (!frame) return inside;
        // The frame as the window manager says it: left, right, top, bottom.
        const QStringList sides = X_Tool("xprop", {"-id", id, "_NET_FRAME_EXTENTS"})
                                      .section('=', 1)
                                      .split(',', Qt::SkipEmptyParts);
        if (sides.size() != 4) return inside;
        return inside.marginsAdded(QMargins(sides[0].trimmed().toInt(), sides[2].trimmed().toInt(),
                                            sides[1].trimmed().toInt(),
                                            sides[3].trimmed().toInt()));
    }
    // Moves the inside of `window` to `at` and waits until the X server has
    // it there.
    static void Move_Inside(QWidget& window, QPoint at) {
        window.setGeometry(QRect(at, window.size()));
        EXPECT_TRUE(Eventually([&] { return On_Screen(window).topLeft() == at; }, 5000))
            << "the window did not move to " << at.x() << "," << at.y();
    }
    // The top-level windows the window manager stacks, lowest first.
    static QList<WId> Stacking() {
        const QString out = X_Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        QList<WId> ids;
        const qsizetype hash = out.indexOf('#');
        if (hash < 0) return ids;
        for (const QString& id : out.mid(hash + 1).split(',', Qt::SkipEmptyParts))
            ids << static_cast<WId>(id.trimmed().toULongLong(nullptr, 16));
        return ids;
    }

    // A fresh main window (the code window remembers where it was left).
    void Reopen() {
        if (Window) {
            Window->close();
            Window.reset();
        }
        Open("");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    // Moves the main window's frame to `at` and waits for the window manager.
    void Move_Main(QPoint at) {
        Window->move(at);
        EXPECT_TRUE(Eventually([&] { return Window->frameGeometry().topLeft() == at; }, 3000))
            << "the main window did not move";
    }
    ui::Code_Window& Open_Code_Window() {
        Action("tbrViewCode")->trigger();
        ui::Code_Window* view = Window->Code_View();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        // Let the window manager settle the frames.
        QTest::qWait(400);
        return *view;
    }
    // The main window's parts that must stay in view, on the screen: the
    // toolbar, the file rows and the chip list's frame.
    std::vector<std::pair<const char*, QRect>> Working_Parts() {
        std::vector<std::pair<const char*, QRect>> parts;
        for (const char* name : {"Toolbar1", "txtFile_Name", "lblFile_Date_Time", "lblBuffer",
                                 "cmbDevice_List", "fraDevice_Information"}) {
            QWidget* part = Find<QWidget>(name);
            if (part)
                parts.emplace_back(name, QRect(part->mapToGlobal(QPoint(0, 0)), part->size()));
        }
        return parts;
    }
    // The modal windows are answered here, once each is on the screen.
    void Answer_Modals(std::function<void(QDialog&)> answer) {
        Asker.Modal = nullptr;
        Answer_ = std::move(answer);
        Watch_.setInterval(50);
        QObject::connect(&Watch_, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || modal == Answered_ || !modal->windowHandle() ||
                !modal->windowHandle()->isExposed() || !modal->isActiveWindow())
                return;
            if (++Settle_ < 4) return;
            Settle_ = 0;
            Answered_ = modal;
            // Answered outside this tick: a window the answer opens in turn
            // is answered by a later tick.
            QTimer::singleShot(0, modal, [this, modal] { Answer_(*modal); });
        });
        Watch_.start();
    }

    QTimer Watch_;
    std::function<void(QDialog&)> Answer_;
    // Null once the dialog has gone: a new one in its place is answered.
    QPointer<QDialog> Answered_;
    int Settle_ = 0;
};

TEST_F(Person_Places, CodeWindowOpensBesideNeverOverTheMainWindowsWorkingPart) {
    const QRect screen = Screen();
    const struct {
        const char* Name;
        std::function<QPoint(QSize)> Main_At; // from the main window's frame size
    } cases[] = {
        {"main window at the left", [&](QSize) { return screen.topLeft() + QPoint(0, 20); }},
        {"main window centred",
         [&](QSize size) { return screen.center() - QPoint(size.width() / 2, size.height() / 2); }},
        {"main window at the right edge",
         [&](QSize size) { return QPoint(screen.right() + 1 - size.width(), screen.top() + 20); }},
        {"main window at the bottom left",
         [&](QSize size) { return QPoint(screen.left(), screen.bottom() + 1 - size.height()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        Move_Main(c.Main_At(Window->frameGeometry().size()));
        ui::Code_Window& view = Open_Code_Window();
        const QRect code = On_Screen(view, true);
        const QRect main = On_Screen(*Window, true);
        SCOPED_TRACE("code window " + Rect_Text(code).toStdString() + ", main window " +
                     Rect_Text(main).toStdString());
        EXPECT_TRUE(screen.contains(code)) << "code window off the screen";
        EXPECT_TRUE(screen.contains(main)) << "main window off the screen";
        for (const auto& [name, part] : Working_Parts())
            EXPECT_FALSE(code.intersects(part)) << "over " << name;
        // The screen has room for both: neither covers the other.
        EXPECT_FALSE(code.intersects(main));
        // It opens as large as ever, with its rows to see, whatever the font.
        EXPECT_GE(view.height(), view.minimumHeight());
        EXPECT_GE(view.Grid().viewport()->height() / view.Grid().rowHeight(0),
                  ui::Code_Grid::Rows_Shown);
    }
}

TEST_F(Person_Places, CodeWindowOpensWhereLeftUnlessTheMainWindowMovedUnderIt) {
    Reopen();
    Move_Main(Screen().topLeft() + QPoint(40, 40));
    ui::Code_Window& view = Open_Code_Window();
    const auto over_working_part = [&] {
        const QRect code = On_Screen(view, true);
        for (const auto& [name, part] : Working_Parts())
            if (code.intersects(part)) return true;
        return false;
    };
    // Where it opens again is where the X server has it, however long the
    // window manager takes to frame it.
    const auto opens_at = [&](QPoint at) {
        view.close();
        Open_Code_Window();
        EXPECT_TRUE(Eventually([&] { return On_Screen(view).topLeft() == at; }, 5000))
            << "opened at " << Rect_Text(On_Screen(view)).toStdString();
        EXPECT_EQ(view.geometry().topLeft(), at);
    };
    // Left where it hides nothing: it opens there again.
    const QPoint aside = On_Screen(view).topLeft() + QPoint(0, 30);
    Move_Inside(view, aside);
    opens_at(aside);
    // The main window moved under the place it was left: it opens beside the
    // main window instead.
    view.close();
    Move_Main(On_Screen(view, true).topLeft() + QPoint(30, 0));
    Open_Code_Window();
    EXPECT_FALSE(over_working_part()) << Rect_Text(On_Screen(view, true)).toStdString();
    EXPECT_TRUE(Screen().contains(On_Screen(view, true)));
    // Left over the toolbar by a person (and on the screen): there it opens
    // again, and a click on the main window brings that in front (see below).
    QPoint over = Window->geometry().topLeft() + QPoint(20, 10);
    over.setX(std::min(over.x(), Screen().right() + 1 - On_Screen(view, true).width()));
    Move_Inside(view, over);
    ASSERT_TRUE(over_working_part());
    opens_at(over);
}

TEST_F(Person_Places, CodeAndProductionWindowsFitTheScreen) {
    Reopen();
    const QRect screen = Screen();
    SCOPED_TRACE("screen " + Rect_Text(screen).toStdString());
    const auto in_view = [&](const QWidget& part) {
        return part.isVisible() &&
               screen.contains(QRect(part.mapToGlobal(QPoint(0, 0)), part.size()));
    };
    // The code buffer window: on the screen with its buttons, rows to work
    // with in its grid, which scrolls for the rest.
    ui::Code_Window& view = Open_Code_Window();
    EXPECT_TRUE(Eventually([&] { return screen.contains(On_Screen(view, true)); }, 5000))
        << Rect_Text(On_Screen(view, true)).toStdString();
    for (const char* name : {"cmdRefresh", "cmdClose", "cmdCompare", "cmdNext_Difference"})
        EXPECT_TRUE(in_view(*view.findChild<QWidget*>(name))) << name;
    EXPECT_GE(view.Grid().viewport()->height() / view.Grid().rowHeight(0), ui::Code_Grid::Few_Rows);
    view.close();

    // The production window with a tile for every board: on the screen, its
    // buttons in view, as it opens and maximized; the rest scrolls.
    Window->Show_Production();
    ui::Production_Window* production = Window->Production_View();
    ASSERT_NE(production, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(production));
    for (int slot = 1; slot <= 8; ++slot)
        production->findChild<QCheckBox*>(QString("chkBoard_%1").arg(slot))->setChecked(true);
    const auto buttons_in_view = [&] {
        for (const char* name : {"cmdStart", "cmdStop", "cmdClose"})
            if (!in_view(*production->findChild<QWidget*>(name))) return false;
        return true;
    };
    EXPECT_TRUE(Eventually(
        [&] { return screen.contains(On_Screen(*production, true)) && buttons_in_view(); }, 5000))
        << Rect_Text(On_Screen(*production, true)).toStdString();
    production->showMaximized();
    EXPECT_TRUE(Eventually([&] { return production->isMaximized() && buttons_in_view(); }, 5000))
        << Rect_Text(On_Screen(*production, true)).toStdString();
    production->close();
}

TEST_F(Person_Places, ClickingTheMainWindowBringsItInFrontOfTheCodeWindow) {
    Reopen();
    Move_Main(Screen().topLeft() + QPoint(40, 40));
    ui::Code_Window& view = Open_Code_Window();
    const auto above = [&] {
        const QList<WId> order = Stacking();
        return order.indexOf(Window->winId()) > order.indexOf(view.winId());
    };
    ASSERT_TRUE(Stacking().contains(view.winId()));
    ASSERT_TRUE(Stacking().contains(Window->winId()));
    EXPECT_FALSE(above()) << "the code window opens in front";
    // A person drags it over the lower part of the main window, then clicks
    // the main window's file row, which the code window leaves free.
    const QPoint over = Find<QWidget>("fraAuto_Function")->mapToGlobal(QPoint(0, 0));
    view.move(over);
    QTest::qWait(300);
    auto* file_name = Find<QLineEdit>("txtFile_Name");
    Click_At(file_name->mapToGlobal(QPoint(file_name->width() / 2, file_name->height() / 2)));
    EXPECT_TRUE(Eventually(above, 3000)) << "the main window stays behind";
    EXPECT_TRUE(Eventually([&] { return Window->isActiveWindow(); }, 3000));
    // And the code window comes back in front when clicked.
    Click_At(view.mapToGlobal(QPoint(view.width() - 20, view.height() - 12)));
    EXPECT_TRUE(Eventually([&] { return !above(); }, 3000)) << "the code window stays behind";
}

TEST_F(Person_Places, FileDialogsFitTheScreen) {
    Reopen();
    // The main window near the bottom right corner, where a dialog centred
    // over it would run off the screen.
    const QRect screen = Screen();
    const QSize size = Window->frameGeometry().size();
    Move_Main(QPoint(screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height()));
    struct Seen {
        QString Name;
        QRect Frame;
        bool Qt_Drawn = false;
    };
    std::vector<Seen> seen;
    Asker.Open_File = nullptr;
    Asker.Save_File = nullptr;
    Answer_Modals([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        seen.push_back({dialog.objectName(), dialog.frameGeometry(),
                        files && files->testOption(QFileDialog::DontUseNativeDialog)});
        dialog.reject();
    });
    Action("tbrLoad")->trigger();
    Action("tbrSave")->trigger();
    Watch_.stop();
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& dialog : seen) {
        SCOPED_TRACE(dialog.Name.toStdString() + " at " + Rect_Text(dialog.Frame).toStdString());
        EXPECT_TRUE(dialog.Qt_Drawn);
        EXPECT_TRUE(screen.contains(dialog.Frame)) << "screen " << Rect_Text(screen).toStdString();
        // A frame, not just the window: the window manager framed it.
        EXPECT_GT(dialog.Frame.height(), 200);
    }
    EXPECT_EQ(seen[0].Name, "dlgOpen_File");
    EXPECT_EQ(seen[1].Name, "dlgSave_File");
    // Nothing was loaded or saved.
    EXPECT_TRUE(Find<QLineEdit>("txtFile_Name")->text().isEmpty());
}

TEST_F(Person_Places, SaveAddsHexToANameWithoutExtension) {
    Reopen();
    Load(Write_Hex(32, "source.hex"));
    const struct {
        const char* Typed;
        const char* Written;
    } cases[] = {
        {"plain", "plain.hex"},
        {"dotted.", "dotted.hex"},
        {"kept.hex", "kept.hex"},
        {"notes.txt", "notes.txt"},
        {"in.folder/inside", "in.folder/inside.hex"},
    };
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Dir.File("in.folder"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Save_Answer = QString::fromStdString(Dir.File(c.Typed));
        Action("tbrSave")->trigger();
        EXPECT_EQ(Panel2(), "Save file complete");
        EXPECT_TRUE(QFileInfo(QString::fromStdString(Dir.File(c.Written))).isFile());
        if (QString(c.Typed) != c.Written) {
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Dir.File(c.Typed))));
        }
    }
    // The same through the dialog a person types into.
    Asker.Save_File = nullptr;
    Answer_Modals([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) {
            ADD_FAILURE() << "unexpected " << dialog.objectName().toStdString() << ": "
                          << (qobject_cast<QMessageBox*>(&dialog)
                                  ? qobject_cast<QMessageBox*>(&dialog)->text().toStdString()
                                  : std::string());
            return dialog.reject();
        }
        // Typed over the name the dialog offers (the loaded file's).
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(Dir.File("typed")));
        dialog.accept(); // its Save button
    });
    Action("tbrSave")->trigger();
    Watch_.stop();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Dir.File("typed.hex"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Dir.File("typed"))));
    QFile saved(QString::fromStdString(Dir.File("typed.hex")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith(":10000000"));
}

TEST_F(Person_Places, CommandLineFileTakesThePlaceOfTheLastRunsFile) {
    const std::string named = Write_Hex(48, "named.hex");
    const std::string gone = Dir.File("gone.hex"); // the last run's, since deleted
    const struct {
        const char* Name;
        std::string File; // on the command line
        QStringList Messages;
        QString File_Name;
        std::string Loaded; // the file in the code buffer, if any
    } cases[] = {
        {"the named file, and not a word about the old one",
         named,
         {},
         QString::fromStdString(named),
         named},
        {"without one, the old file is looked for",
         "",
         {"Error to open file.\n" + QString::fromStdString(gone)},
         QString::fromStdString(gone),
         ""},
        {"a named file that is missing is the one complained of",
         Dir.File("typo.hex"),
         {"Error to open file.\n" + QString::fromStdString(Dir.File("typo.hex"))},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (Window) {
            Window->close();
            Window.reset();
        }
        Write_Settings(Config_Path, gone);
        Messages.clear();
        Port = std::make_unique<Qt_Serial_Port>();
        Window = std::make_unique<ui::Main_Window>(*Port, Config_Path, Asker);
        Window->show();
        Window->Load(c.File);
        ASSERT_EQ(Messages.size(), c.Messages.size()) << Messages.join(" | ").toStdString();
        for (qsizetype i = 0; i < Messages.size(); ++i)
            EXPECT_TRUE(Messages[i].startsWith(c.Messages[i])) << Messages[i].toStdString();
        EXPECT_EQ(Find<QLineEdit>("txtFile_Name")->text(), c.File_Name);
        const Buffer_Origin& buffer = Application().State.Buffer;
        EXPECT_EQ(buffer.Kind, c.Loaded.empty() ? Buffer_Kind::Empty : Buffer_Kind::File);
        EXPECT_EQ(buffer.Path, c.Loaded);
    }
}

TEST_F(Person_Places, ProgramStartedWithAFileSaysNothingOfTheOldOne) {
    // The program itself, as `orvane FILE.hex` starts it.
    const std::string named = Write_Hex(64, "started.hex");
    Write_Settings(Config_Path, Dir.File("gone.hex"));
    QProcess program;
    program.start(QString(ORVANE_BIN_DIR) + "/orvane",
                  {"--config", QString::fromStdString(Config_Path), QString::fromStdString(named)});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Its main window shows; no message box (titled "ORVANE" alone) does.
    const auto windows = [](const QString& title) {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", title});
        search.waitForFinished(5000);
        return QString::fromLocal8Bit(search.readAllStandardOutput()).trimmed();
    };
    ASSERT_TRUE(Eventually([&] { return !windows("^ORVANE  \\[").isEmpty(); }, 10000))
        << "no main window";
    QTest::qWait(1000);
    EXPECT_TRUE(windows("^ORVANE$").isEmpty()) << "a message showed";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    // It ended with the named file as its file.
    const QStringList lines = Config_Lines();
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[14], QString::fromStdString(named));
}

TEST_F(Person_Places, RecentFileThatIsGoneLeavesTheListWhenItFailsToOpen) {
    Reopen();
    const std::string kept = Write_Hex(16, "kept.hex");
    const std::string broken = Write_Hex(16, "broken.hex");
    const std::string gone = Write_Hex(16, "gone.hex");
    for (const std::string& file : {kept, broken, gone})
        Load(file);
    ASSERT_EQ(ui::Recent_Files().size(), 3);
    // One file is spoilt, one deleted.
    {
        QFile spoil(QString::fromStdString(broken));
        ASSERT_TRUE(spoil.open(QIODevice::WriteOnly));
        spoil.write(":10000000ZZ\r\n");
    }
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    const auto choose = [&](const std::string& file) {
        Messages.clear();
        for (QAction* item : Find<QMenu>("mnuFile_Recent")->actions())
            if (item->data().toString() == QString::fromStdString(file)) return item->trigger();
        ADD_FAILURE() << file << " is not in the menu";
    };
    const struct {
        const char* Name;
        std::string File;
        int Messages; // "Error to open file." for a file that does not load
        bool Stays;
    } cases[] = {
        {"a file that is gone leaves", gone, 1, false},
        {"a file that can't be read stays, to be mended", broken, 1, true},
        {"a good file stays", kept, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        choose(c.File);
        EXPECT_EQ(Messages.size(), c.Messages) << Messages.join(" | ").toStdString();
        const QString path = QString::fromStdString(c.File);
        EXPECT_EQ(ui::Recent_Files().contains(path), c.Stays);
        QStringList shown;
        for (QAction* item : Find<QMenu>("mnuFile_Recent")->actions())
            shown << item->data().toString();
        EXPECT_EQ(shown.contains(path), c.Stays);
        EXPECT_EQ(shown, ui::Recent_Files());
    }
}

TEST_F(Person_Places, ByteEditNamesTheAddressAndWhyAnAnswerWasRefused) {
    Reopen();
    ui::Code_Window& view = Open_Code_Window();
    // The input box itself, answered as a person types.
    Asker.Input = nullptr;
    QStringList answers = {"5", "g7", "a7"};
    QStringList prompts;
    Answer_Modals([&](QDialog& dialog) {
        auto* box = qobject_cast<QInputDialog*>(&dialog);
        ASSERT_NE(box, nullptr);
        prompts << box->labelText();
        box->setTextValue(answers.takeFirst());
        box->accept();
    });
    view.Grid().setCurrentIndex(view.Model().index(0x1A, 4));
    view.Edit_Current_Cell();
    Watch_.stop();
    const QString ask = "Enter new value [2 Digit Hex Value]  ";
    EXPECT_EQ(prompts, (QStringList{"Address 0x01A3\n" + ask,
                                    "Address 0x01A3\n'5' is not two hex digits.\n" + ask,
                                    "Address 0x01A3\n'g7' is not two hex digits.\n" + ask}));
    EXPECT_EQ(std::string(Application().State.Code_Buffer[0x1A3].Text()), "A7");
}

TEST_F(Person_Places, FocusStaysOnTheGridAfterAnEdit) {
    Reopen();
    ui::Code_Window& view = Open_Code_Window();
    Asker.Input = nullptr;
    // Each input box is answered with keys typed on the X display.
    QStringList answers = {"a7", "5b"};
    int asked = 0;
    Answer_Modals([&](QDialog& dialog) {
        ++asked;
        if (answers.isEmpty()) return dialog.reject();
        Keys(answers.takeFirst().split(QString(), Qt::SkipEmptyParts) << "Return");
    });
    view.Grid().setCurrentIndex(view.Model().index(0x1A, 4));
    view.activateWindow();
    EXPECT_TRUE(Eventually([&] { return view.isActiveWindow(); }, 3000));
    const auto cell = [&] { return std::string(Application().State.Code_Buffer[0x1A3].Text()); };
    Keys({"space"});
    EXPECT_TRUE(Eventually([&] { return cell() == "A7"; }, 5000)) << cell();
    // After the edit the grid has the keys again: the next space edits again.
    EXPECT_TRUE(Eventually([&] { return view.isActiveWindow(); }, 3000));
    EXPECT_EQ(QApplication::focusWidget(), &view.Grid());
    Keys({"space"});
    EXPECT_TRUE(Eventually([&] { return cell() == "5B"; }, 5000)) << cell();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Eventually([&] { return view.isActiveWindow(); }, 3000));
    EXPECT_EQ(QApplication::focusWidget(), &view.Grid());
    Watch_.stop();
}

} // namespace
} // namespace orvane::testing
