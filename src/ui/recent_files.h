#pragma once
// The HEX files loaded last, newest first, at most Recent_File_Limit; kept in
// the program's own settings store (never in the settings file), and the
// "&File" > "&Recent Files" menu that offers them.

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace orvane::ui {

// The program's own settings store (beside the settings file, which keeps
// only the lines it always had).
QSettings Program_Store();

inline constexpr int Recent_File_Limit = 5;
QStringList Recent_Files();
void Forget_Recent_Files();
// Puts the file (its full path) first in the list.
void Remember_Recent_File(const QString& path);
// Takes the file out of the list.
void Forget_Recent_File(const QString& path);

class Recent_Menu {
  public:
    // Adds the menu ("mnuFile_Recent") to `file_menu`; choosing an item calls
    // `open` with its path. The items are elided in `window`'s font.
    Recent_Menu(QMenu* file_menu, QWidget* window, std::function<void(const QString&)> open);

    QMenu* Menu() const { return Menu_; }
    // A file read whole: it goes first in the list and the menu.
    void Remember(const QString& path, bool locked);
    // A file that is gone: out of the list and the menu.
    void Forget(const QString& path, bool locked);
    // Makes the items anew from the list.
    void Refresh(bool locked);
    // The menu can be opened when nothing is locked and it has items.
    void Set_Locked(bool locked);

  private:
    QMenu* Menu_;
    QWidget* Window_;
    std::function<void(const QString&)> Open_;
};

} // namespace orvane::ui
