// The code buffer window: its grid, the byte edit and its placement.

#include "window_rig.h"

#include <QApplication>
#include <QScreen>

#include <QHeaderView>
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

} // namespace
} // namespace orvane::testing
