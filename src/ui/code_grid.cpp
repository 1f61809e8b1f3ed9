/*
 * Serves a snapshot of the code buffer to a table view and sizes that view from its font. Fill
 * copies the buffer out of the application state, and data() answers from the copies, so a change
 * made elsewhere shows after the next Fill. Marks and tips come from the last verify and compare
 * results, which are read live from that state. The space bar leaves the grid as a signal, and an
 * accepted value comes back through Store.
 */
#include "ui/code_grid.h"

#include "base/hex_text.h"
#include "operations/code_edit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace orvane::ui {

// Pads but doesn't cut: 0x1F gives "001F", and a value above 0xFFFF gives more than four digits.
QString Hex4(int value) {
    return QString("%1").arg(value, 4, 16, QChar('0')).toUpper();
}

Code_Buffer_Model::Code_Buffer_Model(App& app, QObject* parent)
    : QAbstractTableModel(parent), App_(app) {}

void Code_Buffer_Model::Fill() {
    beginResetModel();
    // Clamped so that the row count stays within the buffer and there is at least one row.
    const int top = std::clamp(App_.State.Device_Top, 0, Cell_Buffer::Size - 1);
    Rows_ = (top + 1) / 16;
    // A top of 20 means 21 cells: one full row and five cells over, so two rows. The last row
    // still shows all its sixteen cells, those above the top too.
    if ((top + 1) % 16 != 0) ++Rows_; // the fill walks 0..top in steps of 16
    Cells_ = App_.State.Code_Buffer;
    Text_Cells_ = Cells_;
    endResetModel();
    // Must follow endResetModel: it announces changes for the new rows, which views know of only
    // after the reset.
    Mark_Mismatches();
}

// Row 2, column 4 gives 2 * 16 + 3 = 35, or 0x23. The result isn't checked against the buffer's
// size; data() does that itself.
int Code_Buffer_Model::Address_Of(const QModelIndex& index) const {
    if (!index.isValid() || index.column() < 1 || index.column() > 16) return -1;
    return index.row() * 16 + index.column() - 1;
}

void Code_Buffer_Model::Store(const QModelIndex& index, const QString& value) {
    const int address = Address_Of(index);
    if (address < 0) return;
    const std::string text = value.toUpper().toStdString();
    // Raised around the edit so that Code_Window::Follow_Buffer, if told of the change meanwhile,
    // doesn't refill the grid and renew the text column.
    Storing_ = true;
    const bool stored = Edit_Code_Cell(App_, address, text);
    Storing_ = false;
    // A refused edit leaves the shown cell as it was.
    if (!stored) return;
    Cells_[address].Set(text);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

// Rebuilds the marks as the union of both results, so it has to run after either one changes; a
// byte found by both is marked once.
void Code_Buffer_Model::Mark_Mismatches() {
    Marked_.clear();
    for (int address : App_.State.Verify_Fail.Mismatches)
        Marked_.insert(address);
    for (const Byte_Difference& b : App_.State.Compared.Bytes)
        Marked_.insert(b.Address);
    // Without rows there are no valid corner cells to announce. Only the background is named, as
    // the texts stay the same.
    if (Rows_ > 0) emit dataChanged(index(0, 1), index(Rows_ - 1, 16), {Qt::BackgroundRole});
}

// A binary search, so Compared.Bytes must be in ascending order of address. The pointer leads into
// the application state and holds only until that comparison is replaced.
const Byte_Difference* Code_Buffer_Model::Compared_At(int address) const {
    const auto& bytes = App_.State.Compared.Bytes;
    const auto at =
        std::lower_bound(bytes.begin(), bytes.end(), address,
                         [](const Byte_Difference& b, int wanted) { return b.Address < wanted; });
    return at != bytes.end() && at->Address == address ? &*at : nullptr;
}

// A table has no rows below its cells, so a valid parent gets 0, here and in columnCount.
int Code_Buffer_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows_;
}

int Code_Buffer_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

// Turns each cell's hex text into one character: "41" becomes A. A cell that doesn't read as a
// byte, or lies past the buffer, becomes a dot, so the text has sixteen characters and each keeps
// its place in the row.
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
    // Both roles give the same text except in the text column, where the raw role keeps the
    // control characters.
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
        // Compare is asked first, so a byte that both results found different gets the compare's
        // tip.
        if (const Byte_Difference* b = Marked_.count(address) ? Compared_At(address) : nullptr)
            return QString("0x%1: the buffer has %2, the chip has %3")
                .arg(Hex4(address))
                .arg(QString::fromStdString(Byte_To_Hex(b->Image)))
                .arg(QString::fromStdString(Byte_To_Hex(b->Chip)));
        if (Marked_.count(address) && App_.State.Verify_Fail.Group_Address >= 0) {
            const auto& fail = App_.State.Verify_Fail;
            // Expected and Read hold two hex digits for each byte from the group's start. With the
            // group at 0x100, address 0x103 is at 6, so characters 6 and 7 are its byte. The
            // address must lie in the group, since substr throws when it starts past the end.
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
    // Data columns begin at 1, so column 1 is headed 00 and column 16 is headed 0F.
    return QString::fromStdString(Byte_To_Hex(section - 1));
}

Qt::ItemFlags Code_Buffer_Model::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells aren't marked editable, so the view opens no editor in them; a new value goes through
    // Store.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void Code_Grid::keyPressEvent(QKeyEvent* event) {
    // Space with a modifier, and every other key, keeps the table's usual handling. Plain space
    // stops here, so the table doesn't also use it for selecting.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        emit Space_Pressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Needs the model and the font set beforehand, since columns exist only with a model and each
// width is measured in the current font. A later font change needs another call.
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
    // One digit repeated four times, from 0x0000 to 0xFFFF, covers the widest address in sixteen
    // measurements instead of 65536.
    const int address = widest(digits, [](QChar c) { return "0x" + QString(4, c); });
    // Every character the text column may show (Latin-1; control characters
    // are drawn as spaces), and a quarter of a character's room for one that
    // reaches into its neighbour's.
    QString characters;
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0) characters += QChar(c);
    // Sixteen copies of the widest character bound any row's text, also in a font whose characters
    // differ in width.
    const int text =
        widest(characters, [](QChar c) { return QString(16, c); }) + metrics.averageCharWidth() / 4;
    QHeaderView* header = horizontalHeader();
    const auto fit = [&](int column, int width) {
        // The header's own hint counts too, so that a title wider than the cells isn't cut.
        setColumnWidth(column, std::max(width, header->sectionSizeHint(column)));
    };
    fit(Code_Buffer_Model::Address_Column, address);
    for (int c = 1; c <= 16; ++c)
        fit(c, byte);
    // Set directly, not through fit: the gap has no title and is just one average character wide.
    setColumnWidth(Code_Buffer_Model::Gap_Column, metrics.averageCharWidth());
    fit(Code_Buffer_Model::Text_Column, text);
}

int Code_Grid::Cell_Width(const QString& text) const {
    // As the item delegate measures a cell, and the grid line beside it.
    QStyleOptionViewItem option;
    // Takes the view's font and style settings, so the width follows the grid as it is now set.
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() +
           (showGrid() ? 1 : 0);
}

// Reads the present column widths and row height, so it gives a useful size only after
// Fit_To_Font. The scroll bar below the rows isn't counted; minimumSizeHint adds it because five
// columns leave the rest to scrolling.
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

} // namespace orvane::ui
