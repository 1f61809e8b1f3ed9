#pragma once
// The code buffer's hex grid: its model (the dump, sixteen bytes a row with a
// text column, and the bytes a verify or compare found different) and its view
// (sized from its font, the space bar asking for a new value).

#include "state/app_state.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <unordered_set>

namespace orvane::ui {

// An address as the grid writes it: four upper-case hex digits.
QString Hex4(int value);

// The dump as it was when the window was filled. An edit changes the cell it
// edits (and the code buffer) but not the text column, which keeps its old
// characters until the next fill.
class Code_Buffer_Model : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int Address_Column = 0;
    static constexpr int Gap_Column = 17;
    static constexpr int Text_Column = 18;
    static constexpr int Column_Count = 19;
    // The raw text of a text-column cell, control characters included.
    static constexpr int Raw_Text_Role = Qt::UserRole + 1;

    explicit Code_Buffer_Model(App& app, QObject* parent = nullptr);

    // Takes a new snapshot of the code buffer from 0 to Device_Top.
    void Fill();
    // The buffer address of a data cell, or -1 for the other columns.
    int Address_Of(const QModelIndex& index) const;
    // Stores an accepted edit: the cell here, and through the logic the code
    // buffer and Code_End.
    void Store(const QModelIndex& index, const QString& value);
    // An edit is being stored: the buffer's change is this model's own.
    bool Storing() const { return Storing_; }
    // Marks the bytes the last verify found different, and every byte the
    // last compare found different.
    void Mark_Mismatches();
    // The differing byte a compare found at `address`; none where it found
    // none.
    const Byte_Difference* Compared_At(int address) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QString Row_Text(int row) const;

    App& App_;
    Cell_Buffer Cells_;      // the cells as shown, edits included
    Cell_Buffer Text_Cells_; // the cells the text column was made from
    int Rows_ = 0;
    bool Storing_ = false;
    std::unordered_set<int> Marked_;
};

// The grid: the space bar asks for a new value of the current cell. Its rows
// and columns take their sizes from its font.
class Code_Grid : public QTableView {
    Q_OBJECT
  public:
    // The rows the window opens with, and the fewest it keeps when it is made
    // shorter.
    static constexpr int Rows_Shown = 16;
    static constexpr int Few_Rows = 4;

    using QTableView::QTableView;
    // Each column as wide as the widest text it shows, each row a line of the
    // font.
    void Fit_To_Font();
    // Every column, Rows_Shown rows.
    QSize sizeHint() const override;
    // Few_Rows rows and a few columns: it scrolls for the rest.
    QSize minimumSizeHint() const override;
  signals:
    void Space_Pressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The width of a cell that shows `text`.
    int Cell_Width(const QString& text) const;
    // `rows` rows of the first `columns` columns, with the header, the frame
    // and the scroll bar beside the rows.
    QSize Size_For(int rows, int columns) const;
};

} // namespace orvane::ui
