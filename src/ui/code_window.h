#pragma once
// frmView_Code: the code buffer as a hex dump, sixteen bytes a row with a text
// column, edited one byte at a time.

#include "state/app_state.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

#include <unordered_set>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace orvane::ui {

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

// A window of its own beside the main window, never over the part of it a
// person works with.
class Code_Window : public QDialog {
    Q_OBJECT
  public:
    Code_Window(App& app, QWidget* main_window);

    // Opens beside the main window (which may move to make room) or where it
    // was left, and fills the grid.
    void Open();
    // "REFRESH".
    void Fill();
    // The code buffer holds another image (a load, a READ, a reload), or the
    // chosen chip has another top: an open window shows it at once, at the
    // cell the person was on. An edit made here changes its own cell only.
    void Follow_Buffer();
    // The space bar on the current cell: asks until it gets two hex digits or
    // nothing.
    void Edit_Current_Cell();
    // Shows where the last verify failed, while that still holds of the
    // buffer and the chip.
    void Verify_Result_Changed();
    // Shows what the last compare found: the bytes marked, the list of ranges
    // and its summary.
    void Compare_Result_Changed();
    // "next difference": the grid goes to the first differing byte after the
    // current cell (from the top again after the last).
    void Next_Difference();
    // While an operation runs, edits and REFRESH wait.
    void Set_Locked(bool locked);
    // The window is the active one, with the keys on the grid.
    void Take_Focus();

    Code_Buffer_Model& Model() { return *Model_; }
    Code_Grid& Grid() { return *Grid_; }
    QListWidget& Differences() { return *Differences_; }

  signals:
    // "Compare with chip": the main window runs the compare, as it runs every
    // chip operation.
    void Compare_Requested();

  protected:
    // Showing it, and each move and resize on the screen, note where the
    // window is; hiding it, whether it was left over the main window.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Where it opens: where it was left, or by the main window.
    void Place();
    // Notes where the window is while it is on the screen.
    void Note_Place();
    void Build_Grid();
    // The buttons and labels under the grid; the verify label is made here too.
    QHBoxLayout* Build_Buttons();
    // The compare's summary and list of ranges, below the grid.
    void Build_Compare_Panel();
    // Puts the grid's current cell on a buffer address.
    void Go_To(int address);

    App& App_;
    QWidget* Main_;
    bool Locked_ = false;
    // Where the window was when it was last closed in this session: its
    // inside, as the window system last placed it (its frame is the window
    // manager's, and may be gone by the time the window hides).
    QRect Left_At_;
    QSize Full_Size_; // as large as it opens the first time
    // It was left over the main window's working part, as a person may put it.
    bool Left_Over_Main_ = false;
    QPushButton* Refresh_ = nullptr;
    QPushButton* Compare_ = nullptr;
    QPushButton* Next_ = nullptr;
    QLabel* Compare_Label_ = nullptr;
    QListWidget* Differences_ = nullptr;
    Code_Buffer_Model* Model_;
    Code_Grid* Grid_;
    QLabel* Verify_Label_;
};

} // namespace orvane::ui
