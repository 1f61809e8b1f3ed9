#include "ui/code_window.h"

#include "base/hex_text.h"
#include "operations/code_edit.h"
#include "operations/verify_words.h"
#include "state/presenter.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/window_places.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::ui {

namespace {

QString Hex4(int value) {
    return QString("%1").arg(value, 4, 16, QChar('0')).toUpper();
}

// The input box's prompt for the byte at `address`, now `value`; after a
// refused answer it says why the answer was refused.
QString Edit_Prompt(int address, const QString& value, const QString& refused) {
    QString prompt = "Address 0x" + Hex4(address) + "\n";
    if (!refused.isNull()) prompt += "'" + refused + "' is not two hex digits.\n";
    return prompt + "Enter new value [2 Digit Hex Value]  " + value;
}

// The part of the main window a window placed by it must leave in view: the
// title, menus and toolbar, the file rows and the chip list's frame, across
// the whole width of the main window.
QRect Kept_In_View(const QWidget& main) {
    const QRect frame = main.frameGeometry();
    int bottom = -1;
    for (const char* name : {"Toolbar1", "txtFile_Name", "lblBuffer", "fraDevice_Information"}) {
        const QWidget* part = main.findChild<QWidget*>(QString::fromLatin1(name));
        if (part && part->isVisible())
            bottom = std::max(bottom, part->mapToGlobal(QPoint(0, part->height() - 1)).y());
    }
    if (bottom < 0) return frame;
    return QRect(frame.topLeft(), QPoint(frame.right(), std::min(bottom, frame.bottom())));
}

} // namespace

Code_Buffer_Model::Code_Buffer_Model(App& app, QObject* parent)
    : QAbstractTableModel(parent), App_(app) {}

void Code_Buffer_Model::Fill() {
    beginResetModel();
    const int top = std::clamp(App_.State.Device_Top, 0, Cell_Buffer::Size - 1);
    Rows_ = (top + 1) / 16;
    if ((top + 1) % 16 != 0) ++Rows_; // the fill walks 0..top in steps of 16
    Cells_ = App_.State.Code_Buffer;
    Text_Cells_ = Cells_;
    endResetModel();
    Mark_Mismatches();
}

int Code_Buffer_Model::Address_Of(const QModelIndex& index) const {
    if (!index.isValid() || index.column() < 1 || index.column() > 16) return -1;
    return index.row() * 16 + index.column() - 1;
}

void Code_Buffer_Model::Store(const QModelIndex& index, const QString& value) {
    const int address = Address_Of(index);
    if (address < 0) return;
    const std::string text = value.toUpper().toStdString();
    Storing_ = true;
    const bool stored = Edit_Code_Cell(App_, address, text);
    Storing_ = false;
    if (!stored) return;
    Cells_[address].Set(text);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

void Code_Buffer_Model::Mark_Mismatches() {
    Marked_.clear();
    for (int address : App_.State.Verify_Fail.Mismatches)
        Marked_.insert(address);
    for (const Byte_Difference& b : App_.State.Compared.Bytes)
        Marked_.insert(b.Address);
    if (Rows_ > 0) emit dataChanged(index(0, 1), index(Rows_ - 1, 16), {Qt::BackgroundRole});
}

const Byte_Difference* Code_Buffer_Model::Compared_At(int address) const {
    const auto& bytes = App_.State.Compared.Bytes;
    const auto at =
        std::lower_bound(bytes.begin(), bytes.end(), address,
                         [](const Byte_Difference& b, int wanted) { return b.Address < wanted; });
    return at != bytes.end() && at->Address == address ? &*at : nullptr;
}

int Code_Buffer_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows_;
}

int Code_Buffer_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

QString Code_Buffer_Model::Row_Text(int row) const {
    QString text;
    for (int i = 0; i < 16; ++i) {
        const int address = row * 16 + i;
        const int value =
            address < Cell_Buffer::Size ? Hex_To_Byte(Text_Cells_[address].Text()) : -1;
        text += value < 0 ? QChar('.') : QChar(static_cast<char16_t>(value)); // Latin-1
    }
    return text;
}

QVariant Code_Buffer_Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Rows_) return {};
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Raw_Text_Role) {
        if (column == Address_Column) return "0x" + Hex4(index.row() * 16);
        if (column == Gap_Column) return QString();
        if (column == Text_Column) {
            QString text = Row_Text(index.row());
            if (role == Qt::DisplayRole)
                // Control characters have no picture and would break the row's
                // line: they are drawn as spaces.
                for (QChar& c : text)
                    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
                        c = QChar(' ');
            return text;
        }
        const int address = Address_Of(index);
        if (address < 0 || address >= Cell_Buffer::Size) return QString();
        const auto cell = Cells_[address].Text();
        return QString::fromLatin1(cell.data(), static_cast<qsizetype>(cell.size())).toUpper();
    }
    if (role == Qt::BackgroundRole) {
        if (column == Address_Column) return QApplication::palette().button();
        if (Marked_.count(Address_Of(index))) return QBrush(QColor(255, 170, 160));
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (column == Text_Column) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    }
    if (role == Qt::ToolTipRole) {
        const int address = Address_Of(index);
        if (const Byte_Difference* b = Marked_.count(address) ? Compared_At(address) : nullptr)
            return QString("0x%1: the buffer has %2, the chip has %3")
                .arg(Hex4(address))
                .arg(QString::fromStdString(Byte_To_Hex(b->Image)))
                .arg(QString::fromStdString(Byte_To_Hex(b->Chip)));
        if (Marked_.count(address) && App_.State.Verify_Fail.Group_Address >= 0) {
            const auto& fail = App_.State.Verify_Fail;
            const int at = 2 * (address - fail.Group_Address);
            return QString("0x%1: the file has %2, the chip has %3")
                .arg(Hex4(address))
                .arg(QString::fromStdString(fail.Expected.substr(at, 2)))
                .arg(QString::fromStdString(fail.Read.substr(at, 2)));
        }
    }
    return {};
}

QVariant Code_Buffer_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section == Address_Column) return " ADDR";
    if (section == Gap_Column) return QString();
    if (section == Text_Column) return "   ASCII CODE";
    return QString::fromStdString(Byte_To_Hex(section - 1));
}

Qt::ItemFlags Code_Buffer_Model::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void Code_Grid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        emit Space_Pressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void Code_Grid::Fit_To_Font() {
    const QFontMetrics metrics = fontMetrics();
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    // The widest of the texts `each` makes of the characters of `from`, as a
    // cell measures them (a glyph may reach past its advance).
    const auto widest = [this](const QString& from, const auto& each) {
        int width = 0;
        for (QChar c : from)
            width = std::max(width, Cell_Width(each(c)));
        return width;
    };
    const QString digits = QStringLiteral("0123456789ABCDEF");
    int byte = 0; // every byte, as two digits
    for (QChar high : digits)
        byte = std::max(byte, widest(digits, [high](QChar low) { return QString(high) + low; }));
    const int address = widest(digits, [](QChar c) { return "0x" + QString(4, c); });
    // Every character the text column may show (Latin-1; control characters
    // are drawn as spaces), and a quarter of a character's room for one that
    // reaches into its neighbour's.
    QString characters;
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0) characters += QChar(c);
    const int text =
        widest(characters, [](QChar c) { return QString(16, c); }) + metrics.averageCharWidth() / 4;
    QHeaderView* header = horizontalHeader();
    const auto fit = [&](int column, int width) {
        setColumnWidth(column, std::max(width, header->sectionSizeHint(column)));
    };
    fit(Code_Buffer_Model::Address_Column, address);
    for (int c = 1; c <= 16; ++c)
        fit(c, byte);
    setColumnWidth(Code_Buffer_Model::Gap_Column, metrics.averageCharWidth());
    fit(Code_Buffer_Model::Text_Column, text);
}

int Code_Grid::Cell_Width(const QString& text) const {
    // As the item delegate measures a cell, and the grid line beside it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() +
           (showGrid() ? 1 : 0);
}

QSize Code_Grid::Size_For(int rows, int columns) const {
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < columns; ++c)
        width += columnWidth(c);
    const int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
                       rows * verticalHeader()->defaultSectionSize();
    return {width, height};
}

QSize Code_Grid::sizeHint() const {
    return Size_For(Rows_Shown, Code_Buffer_Model::Column_Count);
}

QSize Code_Grid::minimumSizeHint() const {
    // The address and four bytes across, and the scroll bar under them.
    return Size_For(Few_Rows, 5) + QSize(0, horizontalScrollBar()->sizeHint().height());
}

Code_Window::Code_Window(App& app, QWidget* main_window)
    : QDialog(main_window), App_(app), Main_(main_window) {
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

void Code_Window::Set_Locked(bool locked) {
    Locked_ = locked;
    Refresh_->setEnabled(!locked);
    Compare_->setEnabled(!locked);
}

void Code_Window::Open() {
    if (!isVisible()) Place();
    show();
    raise();
    activateWindow();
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
    Model_->Fill();
    Verify_Result_Changed();
    Compare_Result_Changed();
    Grid_->setCurrentIndex(Model_->index(0, 1));
}

void Code_Window::Follow_Buffer() {
    if (!isVisible() || Model_->Storing()) return;
    const QModelIndex was = Grid_->currentIndex();
    const int scrolled = Grid_->verticalScrollBar()->value();
    Model_->Fill();
    Verify_Result_Changed();
    Compare_Result_Changed();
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
        const auto answer = Ask_Text(this, Edit_Prompt(address, value, refused));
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

} // namespace orvane::ui

namespace orvane::ui {

void Code_Window::Compare_Result_Changed() {
    Model_->Mark_Mismatches();
    const Image_Comparison& found = App_.State.Compared;
    const QSignalBlocker quiet(Differences_);
    Differences_->clear();
    for (const Difference_Range& r : found.Ranges)
        Differences_->addItem(QString::fromStdString(Range_Line(r)));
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
    const auto next =
        std::upper_bound(bytes.begin(), bytes.end(), current,
                         [](int after, const Byte_Difference& b) { return after < b.Address; });
    Go_To(next == bytes.end() ? bytes.front().Address : next->Address);
}

void Code_Window::Go_To(int address) {
    const QModelIndex at = Model_->index(address / 16, address % 16 + 1);
    if (!at.isValid()) return;
    Grid_->setCurrentIndex(at);
    Grid_->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

} // namespace orvane::ui
