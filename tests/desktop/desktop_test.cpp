// The windows on a real X display with a window manager (run through
// with_window_manager.sh): where they go, that they stay on the screen and
// that their texts fit; and the pictures of the windows for the README.

#include "window_rig.h"

#include "operations/code_edit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace orvane::testing {
namespace {

// What a modal window looked like when it showed.
struct Seen {
    QString Name, Text;
    QRect Frame;
    bool Fits = false;
    QString Why;
};

// Every label of `window` at least as large as its text needs.
bool Labels_Fit(QWidget& window, QString& why) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QSize needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                                       label->heightForWidth(label->width()))
                                               : label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height()) {
            why = label->text() + QString(" needs %1x%2, has %3x%4")
                                      .arg(needed.width())
                                      .arg(needed.height())
                                      .arg(label->width())
                                      .arg(label->height());
            return false;
        }
    }
    if (window.width() < ui::Title_Room(window)) {
        why = "title: " + window.windowTitle();
        return false;
    }
    return true;
}

class Desktop : public Window_Rig {
  protected:
    // Answers the modal windows as a person would, once each is on the screen,
    // noting where it was.
    void Watch_Modals() {
        Asker.Modal = nullptr;
        Watch_.setInterval(50);
        QObject::connect(&Watch_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
            // Let the window manager settle its frame.
            if (++Settle_ < 4) return;
            Settle_ = 0;
            Seen seen;
            seen.Name = modal->objectName();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.Text = box->text();
            if (auto* alert = qobject_cast<ui::Alert_Dialog*>(modal)) seen.Text = alert->Text();
            seen.Frame = modal->frameGeometry();
            seen.Fits = Labels_Fit(*modal, seen.Why);
            Modals.push_back(seen);
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                             : box->accept();
            else if (auto* ok = modal->findChild<QPushButton*>("cmdOK"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                static_cast<QDialog*>(modal)->accept();
        });
        Watch_.start();
    }
    QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    void Expect_Centred_On_Main(const QRect& frame) {
        const QPoint off = frame.center() - Window->frameGeometry().center();
        // The window manager may nudge a window by its border.
        EXPECT_LE(off.manhattanLength(), 24) << off.x() << "," << off.y();
    }

    QTimer Watch_;
    int Settle_ = 0;
    std::vector<Seen> Modals;
};

TEST_F(Desktop, WindowsAndNoticesStayOnTheScreenAndFitTheirText) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Watch_Modals();
    // The settings file names a chip the list does not have: start-up's
    // message, centred on the main window (not in a corner of the screen),
    // whole and on the screen.
    {
        QFile file(QString::fromStdString(Config_Path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\nCOM PORT =  0\r\n"
                   "DEVICE =  99\r\n");
    }
    Port = std::make_unique<Qt_Serial_Port>();
    Window = std::make_unique<ui::Main_Window>(*Port, Config_Path, Asker);
    Window->show();
    Window->Load();
    ASSERT_EQ(Modals.size(), 1u);
    EXPECT_TRUE(Modals[0].Text.startsWith("Error to load config "));
    EXPECT_TRUE(Modals[0].Fits) << Modals[0].Why.toStdString();
    EXPECT_TRUE(Screen().contains(Modals[0].Frame));
    Expect_Centred_On_Main(Modals[0].Frame);
    // The window manager framed the main window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    EXPECT_NE(Window->frameGeometry(), Window->geometry());
    EXPECT_TRUE(Screen().contains(Window->frameGeometry()));

    // A notice: centred over the main window, whole.
    Action("tbrErase")->trigger();
    ASSERT_EQ(Modals.size(), 2u);
    EXPECT_EQ(Modals[1].Name, "frmAlert_Dialog");
    EXPECT_EQ(Modals[1].Text, Alert_Port_Not_Open);
    EXPECT_TRUE(Modals[1].Fits) << Modals[1].Why.toStdString();
    EXPECT_TRUE(Screen().contains(Modals[1].Frame));
    Expect_Centred_On_Main(Modals[1].Frame);

    // The main window at the right edge of the screen: the code buffer window
    // opens on its left, not past the edge.
    const QRect screen = Screen();
    Window->move(screen.right() - Window->frameGeometry().width() - 10, screen.top() + 30);
    QTRY_VERIFY_WITH_TIMEOUT(Window->frameGeometry().right() > screen.center().x() + 300, 3000);
    Action("tbrViewCode")->trigger();
    ui::Code_Window* view = Window->Code_View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::qWait(300);
    EXPECT_TRUE(screen.contains(view->frameGeometry()))
        << view->frameGeometry().x() << "," << view->frameGeometry().y();
    EXPECT_LE(view->frameGeometry().right(), Window->frameGeometry().left());
    QString why;
    EXPECT_TRUE(Labels_Fit(*view, why)) << why.toStdString();
    view->close();

    // A notice near the edge of the screen stays on it.
    Window->move(screen.right() - Window->frameGeometry().width() / 3, screen.top());
    QTest::qWait(300);
    Action("tbrErase")->trigger();
    ASSERT_EQ(Modals.size(), 3u);
    EXPECT_TRUE(Screen().contains(Modals[2].Frame));
    Watch_.stop();
}

// Pictures of the windows for the README, taken on the virtual display, with
// the example file named as a person would name it (examples/blink.hex), into
// screenshots/ of the build tree.
TEST_F(Desktop, Pictures) {
    QDir::setCurrent(ORVANE_SOURCE_DIR);
    Set_Option_Checks(true); // as a new user finds them
    Open("AT89S52");
    Load("examples/blink.hex");
    ASSERT_EQ(Find<QLineEdit>("txtFile_Name")->text(), "examples/blink.hex");
    for (const char* box : {"chkErase_Chip", "chkBlank_Check", "chkProgram_Code", "chkVerify_Code"})
        QTest::mouseClick(Check(box), Qt::LeftButton);
    Find<QPushButton>("cmdAuto")->click();
    ASSERT_EQ(Panel2(), "Verify Complete.");
    ASSERT_TRUE(QDir().mkpath(ORVANE_SCREENSHOTS));
    const QString folder = ORVANE_SCREENSHOTS;
    QTest::qWait(200);
    EXPECT_TRUE(Window->grab().save(folder + "/main-window.png"));

    Action("tbrViewCode")->trigger();
    QTest::qWait(200);
    EXPECT_TRUE(Window->Code_View()->grab().save(folder + "/code-window.png"));

    // A verify that fails, as the window shows it: two bytes changed in the
    // code buffer since the chip was programmed.
    Edit_Code_Cell(Application(), 0x13, "00");
    Edit_Code_Cell(Application(), 0x15, "00");
    Action("tbrVerify")->trigger();
    ASSERT_EQ(Panel2(), "Verify Fail!!!.");
    QTest::qWait(200);
    EXPECT_TRUE(Window->grab().save(folder + "/verify-failed.png"));

    ui::About_Dialog about(Window.get());
    about.show();
    QTest::qWait(100);
    EXPECT_TRUE(about.grab().save(folder + "/about.png"));
    ui::Alert_Dialog alert(Window.get());
    alert.Set_Kind(0);
    alert.show();
    QTest::qWait(100);
    EXPECT_TRUE(alert.grab().save(folder + "/alert.png"));
}

} // namespace
} // namespace orvane::testing
