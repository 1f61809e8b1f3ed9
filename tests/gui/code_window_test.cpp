// The code buffer window: its grid, the byte edit and its placement; the grid
// and its marks as the buffer and the chip change under it.

#include "window_rig.h"

#include <QApplication>
#include <QScreen>

#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

namespace orvane::testing {
namespace {

class Code_Window_Test : public Window_Rig {
  protected:
    // The window opened on a buffer with no file read, for a top of `top`.
    ui::Code_Window& Open_View(int top) {
        Open("");
        Application().State.Device_Top = top;
        Window->Show_Code_Window();
        return *Window->Code_View();
    }
    static QString Text(ui::Code_Window& view, int row, int column) {
        return view.Model().data(view.Model().index(row, column), Qt::DisplayRole).toString();
    }
    static QString Raw(ui::Code_Window& view, int row) {
        return view.Model()
            .data(view.Model().index(row, ui::Code_Buffer_Model::Text_Column),
                  ui::Code_Buffer_Model::Raw_Text_Role)
            .toString();
    }
    QString Result_Of_Bar() {
        return Find<QProgressBar>("ProgressBar1")->property("result").toString();
    }
    void Space_On(ui::Code_Window& view, int row, int column) {
        view.Grid().setCurrentIndex(view.Model().index(row, column));
        QTest::keyClick(&view.Grid(), Qt::Key_Space);
    }
};

TEST_F(Code_Window_Test, ShowsTheWholeChipWithHeadersAndEmptyCells) {
    // A top of 3FF, as on an AT89C1051 (not offered in the list).
    ui::Code_Window& view = Open_View(0x3FF);
    EXPECT_EQ(view.objectName(), "frmView_Code");
    EXPECT_EQ(view.windowTitle(), "Code Buffer");
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.isModal());
    auto& model = view.Model();
    // 64 data rows under the header row: 65 rows in all.
    EXPECT_EQ(model.rowCount() + 1, 65);
    EXPECT_EQ(model.columnCount(), 19);
    EXPECT_EQ(Text(view, 63, 0), "0x03F0");
    EXPECT_EQ(Text(view, 0, 0), "0x0000");

    QStringList headers;
    for (int c = 0; c < 19; ++c)
        headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers,
              (QStringList{" ADDR", "00", "01", "02", "03", "04", "05", "06", "07", "08", "09",
                           "0A", "0B", "0C", "0D", "0E", "0F", "", "   ASCII CODE"}));

    // No file read: empty cells, and "." for each in the text column.
    EXPECT_EQ(Text(view, 0, 1), "");
    EXPECT_EQ(Text(view, 0, 18), "................");
    EXPECT_EQ(view.Grid().currentIndex(), model.index(0, 1));
    EXPECT_EQ(Panel2(), ui::Connect_Hint); // the status texts stay as they were

    // Opened at the main window's top, beside it where the screen has room
    // (3 pixels off), else below it (as this screen has it); on the screen and
    // clear of the main window either way.
    const QRect main = Window->frameGeometry();
    const QRect screen = Window->screen()->availableGeometry();
    const QRect frame = view.frameGeometry();
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_FALSE(frame.intersects(main));
    if (main.right() + 3 + frame.width() <= screen.right()) {
        EXPECT_EQ(frame.top(), main.top());
        EXPECT_EQ(frame.left(), main.right() + 4);
    } else if (main.left() - 3 - frame.width() >= screen.left()) {
        EXPECT_EQ(frame.top(), main.top());
        EXPECT_EQ(frame.right(), main.left() - 4);
    } else {
        EXPECT_EQ(frame.top(), main.bottom() + 4);
        EXPECT_EQ(frame.left(), std::min(main.left(), screen.right() + 1 - frame.width()));
    }
}

TEST_F(Code_Window_Test, CellsAreShownUpperCaseWithTheirCharacters) {
    Open("");
    auto& cells = Application().State.Code_Buffer;
    const char* row[] = {"3a", "41", "7e", "FF", "00", "5",  "",   "e9",
                         "20", "0A", "a7", "7F", "80", "62", "63", "64"};
    for (int i = 0; i < 16; ++i)
        cells[i].Set(row[i]);
    Window->Show_Code_Window();
    ui::Code_Window& view = *Window->Code_View();
    EXPECT_EQ(Text(view, 0, 1), "3A");
    EXPECT_EQ(Text(view, 0, 6), "5");
    EXPECT_EQ(Text(view, 0, 7), "");
    // Every value is its 8-bit character; short cells give ".".
    const QString raw = Raw(view, 0);
    ASSERT_EQ(raw.size(), 16);
    EXPECT_EQ(raw, QString::fromLatin1(":A~\xFF\x00..\xE9 \n\xA7\x7F\x80"
                                       "bcd",
                                       16));
    // On screen the control characters are blank, so the row stays one line.
    EXPECT_EQ(Text(view, 0, 18), QString::fromLatin1(":A~\xFF ..\xE9  \xA7  bcd", 16));
}

TEST_F(Code_Window_Test, EveryColumnHoldsItsWidestTextInAnyFont) {
    Open("");
    // The widest bytes and characters a row can show.
    auto& cells = Application().State.Code_Buffer;
    const char* row[] = {"FF", "EE", "DD", "CC", "BB", "AA", "88", "00",
                         "40", "57", "4D", "C6", "D0", "DE", "E6", "FE"};
    for (int i = 0; i < 16; ++i)
        cells[0xFFF0 + i].Set(row[i]);
    Application().State.Device_Top = 0xFFFF;
    Window->Show_Code_Window();
    ui::Code_Window& view = *Window->Code_View();
    auto& grid = view.Grid();
    grid.scrollToBottom();
    QFont large = grid.font();
    large.setPointSizeF(large.pointSizeF() * 2);
    QFont proportional = QApplication::font();
    proportional.setPointSizeF(proportional.pointSizeF() * 1.5);
    const struct {
        const char* Name;
        QFont Font;
    } fonts[] = {{"the fixed font", grid.font()},
                 {"the fixed font, twice as large", large},
                 {"a proportional font", proportional}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.Name);
        grid.setFont(f.Font);
        grid.horizontalHeader()->setFont(f.Font);
        grid.Fit_To_Font();
        QApplication::processEvents();
        // Each column as wide as its cells and its header ask, so that no text
        // is cut; each row a line of the font.
        for (int c = 0; c < ui::Code_Buffer_Model::Column_Count; ++c) {
            SCOPED_TRACE(c);
            EXPECT_LE(static_cast<QAbstractItemView&>(grid).sizeHintForColumn(c),
                      grid.columnWidth(c));
            EXPECT_LE(grid.horizontalHeader()->sectionSizeHint(c), grid.columnWidth(c));
        }
        EXPECT_GE(grid.rowHeight(4095), grid.fontMetrics().height());
        // Its size asks for every column and sixteen rows.
        int columns = 0;
        for (int c = 0; c < ui::Code_Buffer_Model::Column_Count; ++c)
            columns += grid.columnWidth(c);
        EXPECT_GE(grid.sizeHint().width(), columns);
        EXPECT_GE(grid.sizeHint().height(), grid.horizontalHeader()->sizeHint().height() +
                                                ui::Code_Grid::Rows_Shown * grid.rowHeight(4095));
    }
}

TEST_F(Code_Window_Test, SpaceAsksUntilTwoHexDigitsAndKeepsTheOldTextUntilRefresh) {
    ui::Code_Window& view = Open_View(0x7FF);
    Application().State.Code_End = 0x10;
    Input_Answers = {"5", "g7", "a7"};
    Space_On(view, 0, 3);
    // Each prompt names the address; a second one says why the last answer
    // was refused.
    EXPECT_EQ(Prompts, (QStringList{
                           "Address 0x0002\nEnter new value [2 Digit Hex Value]  ",
                           "Address 0x0002\n'5' is not two hex digits.\n"
                           "Enter new value [2 Digit Hex Value]  ",
                           "Address 0x0002\n'g7' is not two hex digits.\n"
                           "Enter new value [2 Digit Hex Value]  ",
                       }));
    EXPECT_EQ(std::string(Application().State.Code_Buffer[2].Text()), "A7");
    EXPECT_EQ(Text(view, 0, 3), "A7");
    EXPECT_EQ(Application().State.Code_End, 0x7FF);
    // The text column keeps its old character until REFRESH.
    EXPECT_EQ(Raw(view, 0), "................");
    QTest::mouseClick(view.findChild<QPushButton*>("cmdRefresh"), Qt::LeftButton);
    EXPECT_EQ(Raw(view, 0), QString::fromLatin1("..\xA7.............", 16));

    // The prompt carries the cell's text; an empty answer or a cancel changes nothing.
    Prompts.clear();
    Input_Answers = {""};
    Space_On(view, 0, 3);
    EXPECT_EQ(Prompts, QStringList{"Address 0x0002\nEnter new value [2 Digit Hex Value]  A7"});
    Input_Answers = {};
    Space_On(view, 0, 3);
    EXPECT_EQ(std::string(Application().State.Code_Buffer[2].Text()), "A7");

    // The address, gap and text columns take no edit; other keys do nothing.
    Prompts.clear();
    Input_Answers = {"11", "22", "33"};
    for (int column : {0, 17, 18})
        Space_On(view, 1, column);
    view.Grid().setCurrentIndex(view.Model().index(1, 1));
    QTest::keyClick(&view.Grid(), Qt::Key_A);
    QTest::keyClick(&view.Grid(), Qt::Key_Return);
    EXPECT_TRUE(Prompts.isEmpty());
    EXPECT_EQ(std::string(Application().State.Code_Buffer[16].Text()), "");
    EXPECT_EQ(std::string(Application().State.Code_Buffer[32].Text()), "");

    // The last cell of the last row is editable too.
    Input_Answers = {"c3"};
    Space_On(view, 127, 16);
    EXPECT_EQ(std::string(Application().State.Code_Buffer[0x7FF].Text()), "C3");
    QTest::mouseClick(view.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(Code_Window_Test, SixtyFourKilobytesOpenAtOnce) {
    ui::Code_Window& view = Open_View(0xFFFF);
    EXPECT_EQ(view.Model().rowCount(), 4096);
    EXPECT_EQ(Text(view, 4095, 0), "0xFFF0");
    view.Grid().scrollToBottom();
    // At once: the main window's bar, which keeps the last result, is not
    // used for it.
    auto* bar = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
}

// A LOAD, a READ and a PROG that reads its file again change the grid at
// once, cells and text column, while the window is open; the grid stays on
// the cell the person was on. Another chip gives the grid its rows.
TEST_F(Code_Window_Test, TheGridFollowsTheBufferAtOnce) {
    Set_Option_Checks(true); // PROG passes once it is read back
    Open("AT89S2051");
    const std::string file = Write_Hex(64, "blink.hex");
    Load(file);
    Action("tbrViewCode")->trigger();
    ui::Code_Window& view = *Window->Code_View();
    const auto file_byte = [](int address) { return (address * 7 + 0x21) & 0xFF; };
    const auto hex = [](int value) {
        return QString("%1").arg(value, 2, 16, QChar('0')).toUpper();
    };
    ASSERT_EQ(Text(view, 2, 4), hex(file_byte(0x23)));
    view.Grid().setCurrentIndex(view.Model().index(2, 4));

    const struct {
        const char* What;
        std::function<void()> Do;
        int At_0023; // the byte at 0x23, in its cell and in the text column
        const char* Result;
    } steps[] = {
        {"a shorter file loaded", [&] { Load(Write_Hex(16, "short.hex")); }, 0xFF, ""},
        {"the file again", [&] { Load(file); }, file_byte(0x23), ""},
        {"READ of a blank chip", [&] { Action("tbrRead")->trigger(); }, 0xFF, "Passed"},
        {"PROG, which reads the file again",
         [&] {
             ASSERT_TRUE(Action("mnuOption_Auto_Reload")->isChecked());
             Action("tbrProgram")->trigger();
         },
         file_byte(0x23), "Passed"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        EXPECT_EQ(Result_Of_Bar(), step.Result);
        EXPECT_EQ(Text(view, 2, 4), hex(step.At_0023));
        EXPECT_EQ(Raw(view, 2).at(3), QChar(step.At_0023));
        EXPECT_EQ(view.Grid().currentIndex(), view.Model().index(2, 4));
    }
    EXPECT_EQ(view.Model().rowCount(), 128);
    Choose_Chip("AT89S52");
    EXPECT_EQ(view.Model().rowCount(), 512);
    EXPECT_EQ(Text(view, 511, 0), "0x1FF0");
}

// What a verify or a compare found is marked while it holds of the buffer and
// the chip: a BLANK or a look at the window leaves the marks; an edit of the
// buffer or an ERASE of the chip takes them away, with the verify line and the
// list of ranges. The main window's result (the group where the verify
// differed) stays until the next chip operation.
TEST_F(Code_Window_Test, MarksGoWhenTheBufferOrTheChipChanges) {
    Set_Option_Checks(true); // PROG passes once it is read back
    Open("AT89S2051");
    Load(Write_Hex(48));
    Action("tbrProgram")->trigger();
    ASSERT_EQ(Result_Of_Bar(), "Passed");
    Action("tbrViewCode")->trigger();
    ui::Code_Window& view = *Window->Code_View();
    auto& model = view.Model();
    auto* verify_line = view.findChild<QLabel*>("lblVerify_Fail");
    auto* compare_line = view.findChild<QLabel*>("lblCompare");
    auto& list = view.Differences();
    const auto marked = [&](int address) {
        return model.data(model.index(address / 16, address % 16 + 1), Qt::BackgroundRole)
            .isValid();
    };
    const auto find_the_byte = [&] {
        Input_Answers = {"00"};
        Space_On(view, 1, 4); // 0x13
        QTest::mouseClick(view.findChild<QPushButton*>("cmdCompare"), Qt::LeftButton);
        ASSERT_EQ(list.count(), 1);
        Action("tbrVerify")->trigger();
        ASSERT_EQ(Panel2(), "Verify Fail!!!.");
    };
    const auto expect_marks = [&](bool shown) {
        EXPECT_EQ(marked(0x13), shown);
        EXPECT_FALSE(marked(0x12));
        EXPECT_EQ(verify_line->text(),
                  shown ? "Verify failed: 1 byte differs in the group at 0x0010, the first at "
                          "0x0013"
                        : "");
        EXPECT_EQ(list.isVisible(), shown);
        EXPECT_EQ(compare_line->isVisible(), shown);
        EXPECT_EQ(view.findChild<QPushButton*>("cmdNext_Difference")->isEnabled(), shown);
        EXPECT_EQ(model.data(model.index(1, 4), Qt::ToolTipRole).isValid(), shown);
    };
    find_the_byte();
    expect_marks(true);

    // Another byte edited: the buffer is no longer the one compared. The
    // verify's result stays, as every result does until the next chip
    // operation.
    Input_Answers = {"11"};
    Space_On(view, 2, 1); // 0x20
    expect_marks(false);
    auto* panel3 = Find<QLabel>("StatusBar1_Panel3");
    EXPECT_TRUE(panel3->isVisible());
    EXPECT_EQ(panel3->text(), "1 byte differs in the group at 0010");
    EXPECT_EQ(Result_Of_Bar(), "Failed");

    Input_Answers = {"01"};
    Space_On(view, 2, 1); // 0x20 as the chip has it again
    find_the_byte();
    expect_marks(true);
    Action("tbrBlank")->trigger();
    expect_marks(true);
    QTest::mouseClick(view.findChild<QPushButton*>("cmdRefresh"), Qt::LeftButton);
    expect_marks(true);

    // The chip erased.
    Action("tbrErase")->trigger();
    ASSERT_EQ(Result_Of_Bar(), "Passed");
    expect_marks(false);

    // Closed and opened again: nothing comes back.
    view.close();
    Action("tbrViewCode")->trigger();
    expect_marks(false);
}

// With the auto reload on, PROG over a buffer with edits the file does not
// have asks first, No the default. No: nothing is sent, the bar says so in
// grey, the edits stay; Yes: the file is read again and programmed.
TEST_F(Code_Window_Test, ProgOverEditsAsksBeforeTheReload) {
    Set_Option_Checks(true); // PROG passes once it is read back
    Open("AT89S2051");
    Load(Write_Hex(64, "blink.hex"));
    Action("tbrViewCode")->trigger();
    ui::Code_Window& view = *Window->Code_View();
    Input_Answers = {"A5"};
    Space_On(view, 1, 1); // 0x10

    QStringList questions;
    bool answer = false, no_by_default = false;
    Asker.Modal = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(box, nullptr) << dialog.objectName().toStdString();
        questions << box->text();
        no_by_default = box->defaultButton() == box->button(QMessageBox::No);
        box->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
    };
    const std::string question =
        "The code buffer has edits that blink.hex does not have: reload the file and lose them?";
    std::size_t sent = Sim->Commands().size();
    Action("tbrProgram")->trigger();
    EXPECT_EQ(questions, QStringList{QString::fromStdString(question)});
    EXPECT_TRUE(no_by_default);
    EXPECT_EQ(Sim->Commands().size(), sent) << "nothing sent";
    EXPECT_EQ(Result_Of_Bar(), "Edits kept");
    EXPECT_EQ(Panel2(), "Nothing written: the code buffer keeps its edits.");
    EXPECT_EQ(Text(view, 1, 1), "A5");
    EXPECT_TRUE(Find<QLabel>("lblBuffer")->toolTip().startsWith("blink.hex, edited since"));

    // AUTO PROGRAM's program step asks the same, before its erase.
    for (const char* box : {"chkErase_Chip", "chkProgram_Code"})
        Check(box)->setChecked(true);
    questions.clear();
    Find<QPushButton>("cmdAuto")->click();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(Sim->Commands().size(), sent) << "no erase either";
    EXPECT_EQ(Result_Of_Bar(), "Edits kept");

    answer = true;
    questions.clear();
    Action("tbrProgram")->trigger();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(Result_Of_Bar(), "Passed");
    EXPECT_EQ(Text(view, 1, 1), "91");
    const auto commands = Sim->Commands();
    EXPECT_NE(
        std::find(commands.begin() + static_cast<long>(sent), commands.end(), "1191989FA6ADB4BBC2"),
        commands.end());
}

} // namespace
} // namespace orvane::testing
