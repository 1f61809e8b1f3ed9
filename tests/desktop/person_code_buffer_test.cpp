// The code buffer window as a person uses it, on a desktop with a window
// manager, checked against what the chip holds (the simulator's flash): the
// grid shows the buffer as it is after every LOAD, READ and PROG; a PROG that
// would read its file again over edits asks first and does nothing on No;
// the marks of a verify go once the chip is erased.

#include "window_rig.h"

#include "sim_control.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace orvane::testing {
namespace {

class Person_Code_Buffer : public Window_Rig {
  protected:
    void Start() {
        Control_ = Dir.File("control");
        Set_Option_Checks(true); // PROG passes once it is read back
        ASSERT_NO_FATAL_FAILURE(Open("AT89S2051", {"--control", Control_}));
    }
    std::string Flash() {
        return Sim_Flash(*Sim, Control_, Dir.File("flash" + std::to_string(++Dumps_) + ".bin"));
    }
    int Flash_At(int address) {
        const std::string flash = Flash();
        return address < static_cast<int>(flash.size())
                   ? static_cast<unsigned char>(flash[static_cast<std::size_t>(address)])
                   : -1;
    }
    // A toolbar button clicked where it is drawn.
    void Click(const char* key) {
        QTest::mouseClick(Find<QToolBar>("Toolbar1")->widgetForAction(Action(key)), Qt::LeftButton);
    }
    QString Result() { return Find<QProgressBar>("ProgressBar1")->property("result").toString(); }
    ui::Code_Window& View() { return *Window->Code_View(); }
    QString Cell(int address) {
        auto& model = View().Model();
        return model.data(model.index(address / 16, address % 16 + 1), Qt::DisplayRole).toString();
    }
    bool Marked(int address) {
        auto& model = View().Model();
        return model.data(model.index(address / 16, address % 16 + 1), Qt::BackgroundRole)
            .isValid();
    }
    // The space bar on the cell at `address`, answered with `value`.
    void Type_Over(int address, const QString& value) {
        View().Grid().setCurrentIndex(View().Model().index(address / 16, address % 16 + 1));
        Input_Answers = {value};
        QTest::keyClick(&View().Grid(), Qt::Key_Space);
    }
    // PROG, answering the question it asks (if it asks) with the button
    // `answer`, as a person clicks it on the real box; what the box said.
    QString Prog_Answering(QMessageBox::StandardButton answer) {
        // The real box, not the rig's answer.
        const auto rig_answers = std::exchange(Asker.Modal, nullptr);
        QString asked;
        bool no_by_default = false;
        // Looks for the box while the run waits for its answer; the run ends
        // the search, asked or not.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, Window.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            look.stop();
            asked = box->text();
            no_by_default = box->defaultButton() == box->button(QMessageBox::No);
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        look.start(10);
        Click("tbrProgram");
        Asker.Modal = rig_answers;
        EXPECT_TRUE(asked.isEmpty() || no_by_default) << "No is the default";
        return asked;
    }

    std::string Control_;
    int Dumps_ = 0;
};

constexpr int File_Byte(int address) {
    return (address * 7 + 0x21) & 0xFF;
}

TEST_F(Person_Code_Buffer, TheGridIsNeverStaleAndEditsAreNotLostUnasked) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Load(Write_Hex(64, "blink.hex"));
    Click("tbrViewCode");
    ASSERT_NE(Window->Code_View(), nullptr);
    ASSERT_TRUE(View().isVisible());
    EXPECT_EQ(Cell(0x10), "91");

    // READ of the blank chip: the grid shows it at once.
    Click("tbrRead");
    ASSERT_EQ(Result(), "Passed");
    EXPECT_EQ(Cell(0x10), "FF");

    // PROG reads the file again: the chip and the grid hold the file.
    EXPECT_EQ(Prog_Answering(QMessageBox::No), "");
    ASSERT_EQ(Result(), "Passed");
    EXPECT_EQ(Flash_At(0x10), File_Byte(0x10));
    EXPECT_EQ(Cell(0x10), "91");

    // A byte edited, then PROG: asked, and No writes nothing.
    Type_Over(0x10, "A5");
    EXPECT_EQ(Cell(0x10), "A5");
    const std::size_t sent = Sim->Commands().size();
    EXPECT_EQ(Prog_Answering(QMessageBox::No),
              "The code buffer has edits that blink.hex does not have: reload the file and "
              "lose them?");
    EXPECT_EQ(Sim->Commands().size(), sent);
    EXPECT_EQ(Result(), "Edits kept");
    EXPECT_EQ(Flash_At(0x10), File_Byte(0x10)) << "the chip untouched";
    EXPECT_EQ(Cell(0x10), "A5");

    // Yes, on an erased chip: the file again, on the chip and in the grid.
    Click("tbrErase");
    ASSERT_EQ(Flash_At(0x10), 0xFF);
    EXPECT_FALSE(Prog_Answering(QMessageBox::Yes).isEmpty());
    ASSERT_EQ(Result(), "Passed");
    EXPECT_EQ(Flash_At(0x10), File_Byte(0x10));
    EXPECT_EQ(Cell(0x10), "91");

    // A byte gone bad on the chip: VERIFY marks it, ERASE takes the mark away.
    ASSERT_TRUE(Sim_Control(*Sim, Control_, "set 13 00"));
    Click("tbrVerify");
    ASSERT_EQ(Result(), "Failed");
    EXPECT_TRUE(Marked(0x13));
    auto* line = View().findChild<QLabel*>("lblVerify_Fail");
    EXPECT_EQ(line->text(), "Verify failed: 1 byte differs in the group at 0x0010, the first at "
                            "0x0013");
    Click("tbrErase");
    ASSERT_EQ(Result(), "Passed");
    EXPECT_EQ(Flash(), std::string(0x800, '\xFF'));
    EXPECT_FALSE(Marked(0x13));
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(Cell(0x13), "A6") << "the buffer is not the chip";
}

} // namespace
} // namespace orvane::testing
