#pragma once
// frmView_Code: the code buffer as a hex dump, sixteen bytes a row with a text
// column, edited one byte at a time.

#include "state/app_state.h"
#include "ui/code_grid.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace orvane::ui {

class Modal_Asker;

// A window of its own beside the main window, never over the part of it a
// person works with.
class Code_Window : public QDialog {
    Q_OBJECT
  public:
    // The input box of an edit is shown through `asker`.
    Code_Window(App& app, Modal_Asker& asker, QWidget* main_window);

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
    // A new snapshot of the buffer, with the marks of what still holds of it.
    void Refill();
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
    Modal_Asker& Asker_;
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
