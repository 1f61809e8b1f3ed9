#include "ui/code_window.h"

#include "operations/verify_words.h"
#include "state/presenter.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/modal_asker.h"
#include "ui/window_places.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::ui {

namespace {

// The input box's prompt for the byte at `address`, now `value`; after a
// refused answer it says why the answer was refused.
QString Edit_Prompt(int address, const QString& value, const QString& refused) {
    QString prompt = "Address 0x" + Hex4(address) + "\n";
    // A null string means nothing has been refused yet, so the first prompt goes without this
    // line.
    if (!refused.isNull()) prompt += "'" + refused + "' is not two hex digits.\n";
    return prompt + "Enter new value [2 Digit Hex Value]  " + value;
}

// The part of the main window a window placed by it must leave in view: the
// title, menus and toolbar, the file rows and the chip list's frame, across
// the whole width of the main window.
QRect Kept_In_View(const QWidget& main) {
    const QRect frame = main.frameGeometry();
    // Stays -1 when none of the named parts is found and visible; the whole frame is then kept in
    // view.
    int bottom = -1;
    for (const char* name : {"Toolbar1", "txtFile_Name", "lblBuffer", "fraDevice_Information"}) {
        const QWidget* part = main.findChild<QWidget*>(QString::fromLatin1(name));
        if (part && part->isVisible())
            bottom = std::max(bottom, part->mapToGlobal(QPoint(0, part->height() - 1)).y());
    }
    if (bottom < 0) return frame;
    // Both corners belong to the rectangle. With a frame from y 100 to 799 and the lowest part
    // ending at 420, rows 100 to 420 are kept and another window may cover the rest.
    return QRect(frame.topLeft(), QPoint(frame.right(), std::min(bottom, frame.bottom())));
}

} // namespace

Code_Window::Code_Window(App& app, Modal_Asker& asker, QWidget* main_window)
    : QDialog(main_window), App_(app), Asker_(asker), Main_(main_window) {
    setObjectName("frmView_Code");
    setWindowTitle("Code Buffer");
    // A window of its own, not a tool window kept above the main window: a
    // click on the main window brings that forward.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);

    Model_ = new Code_Buffer_Model(app, this);
    Build_Grid();
    QHBoxLayout* buttons = Build_Buttons();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    Build_Compare_Panel();
    layout->addWidget(Grid_, 1);
    layout->addWidget(Verify_Label_);
    layout->addWidget(Compare_Label_);
    layout->addWidget(Differences_);
    layout->addLayout(buttons);
    // As wide as the grid's columns and its buttons, and never wider; as tall
    // as Rows_Shown rows of its font, and taller when made so. On a small
    // screen it opens narrower and shorter, down to a few rows and columns,
    // and the grid scrolls.
    ensurePolished();
    layout->activate();
    Full_Size_ = sizeHint().expandedTo(minimumSizeHint());
    setMaximumWidth(Full_Size_.width());
    resize(Full_Size_);
    setSizeGripEnabled(true);
}

void Code_Window::Build_Grid() {
    Grid_ = new Code_Grid(this);
    Grid_->setObjectName("MSFlexGrid1");
    Grid_->setModel(Model_);
    Grid_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid_->verticalHeader()->hide();
    Grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid_->horizontalHeader()->setHighlightSections(false);
    // The text column takes the room the buttons give the window.
    Grid_->horizontalHeader()->setStretchLastSection(true);
    Grid_->horizontalHeader()->setMinimumSectionSize(1);
    Grid_->setWordWrap(false);
    Grid_->setCornerButtonEnabled(false);
    Grid_->Fit_To_Font();
    connect(Grid_, &Code_Grid::Space_Pressed, this, &Code_Window::Edit_Current_Cell);
}

QHBoxLayout* Code_Window::Build_Buttons() {
    auto* refresh = Refresh_ = new QPushButton("REFRESH", this);
    refresh->setObjectName("cmdRefresh");
    connect(refresh, &QPushButton::clicked, this, &Code_Window::Fill);
    auto* close = new QPushButton("CLOSE", this);
    close->setObjectName("cmdClose");
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The labels ask for their whole texts, and give way first (cut, their
    // whole text in the tip) when the window is narrower.
    const auto cut_label = [this](const QString& text) {
        auto* label = new Elided_Label(this, Qt::ElideRight);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label->setText(text);
        return label;
    };
    auto* hint = cut_label("Press space key to edit data");
    hint->setObjectName("lblEdit_Hint");
    auto* web = cut_label(Maker_Web_Address);
    web->setObjectName("lblWeb_Address");
    Verify_Label_ = cut_label({});
    Verify_Label_->setObjectName("lblVerify_Fail");
    Verify_Label_->setStyleSheet("color: #b02020;");

    Compare_ = new QPushButton("Compare with chip", this);
    Compare_->setObjectName("cmdCompare");
    Compare_->setToolTip("Read the chip over the buffer's range and mark every byte that differs");
    connect(Compare_, &QPushButton::clicked, this, &Code_Window::Compare_Requested);
    Next_ = new QPushButton("next difference", this);
    Next_->setObjectName("cmdNext_Difference");
    Next_->setEnabled(false);
    connect(Next_, &QPushButton::clicked, this, &Code_Window::Next_Difference);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    buttons->addWidget(Compare_);
    buttons->addWidget(Next_);
    buttons->addSpacing(8);
    buttons->addWidget(hint);
    buttons->addStretch(1);
    buttons->addWidget(web);
    return buttons;
}

void Code_Window::Build_Compare_Panel() {
    Compare_Label_ = new Elided_Label(this, Qt::ElideRight);
    Compare_Label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    Compare_Label_->setObjectName("lblCompare");
    Compare_Label_->hide();
    Differences_ = new QListWidget(this);
    Differences_->setObjectName("lstDifferences");
    Differences_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A few ranges in view; the list scrolls for more.
    Differences_->setFixedHeight(Differences_->fontMetrics().height() * 4 + 8);
    Differences_->hide();
    connect(Differences_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& ranges = App_.State.Compared.Ranges;
        if (row >= 0 && row < static_cast<int>(ranges.size()))
            Go_To(ranges[static_cast<std::size_t>(row)].First);
    });
}

// Where it was left is the place of its inside as the window itself last
// knew it on the screen: where it was shown (Place puts the inside, not the
// frame) and each move and resize the window system reported after. Its
// frame is never read for it: the window manager draws the frame when it
// gets round to it, and may take it away before the window has hidden.
void Code_Window::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    Note_Place();
}

void Code_Window::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Note_Place();
}

void Code_Window::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Note_Place();
}

void Code_Window::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (Left_At_.isValid())
        Left_Over_Main_ = With_Frame(Left_At_, *Main_).intersects(Kept_In_View(*Main_));
}

void Code_Window::Note_Place() {
    if (isVisible() && !isMinimized()) Left_At_ = geometry();
}

// Locking stops refreshing, comparing and, through Locked_, editing by Space. Scrolling and
// stepping through the differences go on working.
void Code_Window::Set_Locked(bool locked) {
    Locked_ = locked;
    Refresh_->setEnabled(!locked);
    Compare_->setEnabled(!locked);
}

void Code_Window::Open() {
    // A window already in view stays where the person put it and is only brought forward.
    if (!isVisible()) Place();
    show();
    raise();
    activateWindow();
    // Lets the pending show and paint events run before the buffer is copied.
    QCoreApplication::processEvents();
    Fill();
}

void Code_Window::Place() {
    const QRect area = Available_Area(*Main_);
    const QRect main = Main_->frameGeometry();
    // The frame it gets here: as the main window has it, with room for a
    // handle at first; then as it had it.
    QSize frame = Likely_Frame(*this, *Main_);
    if (Left_At_.isValid()) frame = Frame_Extra(*this).expandedTo(Frame_Extra(*Main_));
    const QRect keep = Kept_In_View(*Main_);
    if (Left_At_.isValid()) {
        // As it was left in this session, kept on the screen; unless the main
        // window has since moved under it (a person who left it over the
        // main window has it there again). Its inside goes back where it
        // was, wherever the window manager puts the frame.
        const QRect framed = With_Frame(Left_At_, *Main_);
        const QRect left_at = Inside(framed, area);
        if (Left_Over_Main_ || !left_at.intersects(keep)) {
            setGeometry(Left_At_.translated(left_at.topLeft() - framed.topLeft()));
            return;
        }
    }
    // No larger than the screen holds.
    const QSize wanted = ((Left_At_.isValid() ? Left_At_.size() : Full_Size_) + frame)
                             .boundedTo(area.size())
                             .expandedTo(minimumSize() + frame);
    const Window_Places places =
        Place_By_Main(main, keep, wanted, minimumHeight() + frame.height(), area, Twips(50));
    if (places.Main.topLeft() != main.topLeft()) Main_->move(places.Main.topLeft());
    // Its inside, placed as such: where the window system puts it is the
    // window's own to know from then on.
    setGeometry(QRect(Inside_Of(places.Other, *Main_).topLeft(), places.Other.size() - frame));
}

// The whole snapshot is one copy, done at once: the main window's status
// texts and bar keep the last result.
void Code_Window::Fill() {
    Refill();
    Grid_->setCurrentIndex(Model_->index(0, 1));
}

void Code_Window::Refill() {
    Model_->Fill();
    Verify_Result_Changed();
    Compare_Result_Changed();
}

void Code_Window::Follow_Buffer() {
    if (!isVisible() || Model_->Storing()) return;
    const QModelIndex was = Grid_->currentIndex();
    const int scrolled = Grid_->verticalScrollBar()->value();
    Refill();
    const int row = std::min(was.isValid() ? was.row() : 0, Model_->rowCount() - 1);
    Grid_->setCurrentIndex(Model_->index(row, was.isValid() ? was.column() : 1));
    Grid_->verticalScrollBar()->setValue(scrolled);
}

void Code_Window::Edit_Current_Cell() {
    if (Locked_) return;
    const QModelIndex current = Grid_->currentIndex();
    const int address = Model_->Address_Of(current);
    if (address < 0) return; // the address, gap and text columns
    const QString value = Model_->data(current, Qt::DisplayRole).toString();
    QString refused;
    for (;;) {
        const auto answer = Asker_.Ask_Text(this, Edit_Prompt(address, value, refused));
        if (!answer || answer->isEmpty()) break;
        const QString typed = answer->toUpper();
        if (typed.size() == 2 && Is_Hex_Value(typed.toStdString())) {
            Model_->Store(current, typed);
            break;
        }
        refused = *answer;
    }
    // The keys go on to the grid, where the person works, not to whatever
    // window the window manager activates once the input box has gone.
    Take_Focus();
}

void Code_Window::Take_Focus() {
    // The window may have been closed while the input box was open; it isn't brought back then.
    if (!isVisible()) return;
    raise();
    activateWindow();
    Grid_->setFocus(Qt::OtherFocusReason);
}

void Code_Window::Verify_Result_Changed() {
    Model_->Mark_Mismatches();
    const auto& fail = App_.State.Verify_Fail;
    if (fail.Address < 0) {
        Verify_Label_->clear();
        return;
    }
    const Verify_Failure_Words words = Describe(fail);
    Verify_Label_->setText(QString::fromStdString("Verify failed: " + words.Count +
                                                  " in the group at 0x" + words.Group +
                                                  ", the first at 0x" + words.First));
}

void Code_Window::Compare_Result_Changed() {
    Model_->Mark_Mismatches();
    const Image_Comparison& found = App_.State.Compared;
    // Clearing and refilling the list can change its current row, which would send the grid to
    // another address through Go_To.
    const QSignalBlocker quiet(Differences_);
    Differences_->clear();
    for (const Difference_Range& r : found.Ranges)
        Differences_->addItem(QString::fromStdString(Range_Line(r)));
    // The list and the summary go by different tests: a compare that found no difference still
    // shows its summary, but no list and no step button.
    Differences_->setVisible(!found.Equal());
    Next_->setEnabled(!found.Equal());
    Compare_Label_->setVisible(found.Last >= 0);
    if (found.Last >= 0)
        Compare_Label_->setText(
            QString::fromStdString("Compare with chip: " + Comparison_Summary(found) + "."));
}

void Code_Window::Next_Difference() {
    const auto& bytes = App_.State.Compared.Bytes;
    if (bytes.empty()) return;
    const int current = Model_->Address_Of(Grid_->currentIndex());
    // Finds the first difference strictly after the current cell, then wraps round: with
    // differences at 0x10 and 0x20, the cell 0x10 leads to 0x20 and 0x20 back to 0x10. Outside the
    // byte columns the address is -1, which leads to the first. The bytes must be in ascending
    // order.
    const auto next =
        std::upper_bound(bytes.begin(), bytes.end(), current,
                         [](int after, const Byte_Difference& b) { return after < b.Address; });
    Go_To(next == bytes.end() ? bytes.front().Address : next->Address);
}

void Code_Window::Go_To(int address) {
    // The reverse of Address_Of: address 0x25 is 37, so row 2 and column 6. An address beyond the
    // filled rows has no valid index, and the grid stays where it is.
    const QModelIndex at = Model_->index(address / 16, address % 16 + 1);
    if (!at.isValid()) return;
    Grid_->setCurrentIndex(at);
    Grid_->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

} // namespace orvane::ui
