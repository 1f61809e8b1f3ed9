// The builders of the main window's menus and toolbar, each item under the
// name the window always had.

#include "ui/main_window.h"

#include "operations/chip.h"
#include "operations/port_select.h"
#include "ui/pictures.h"
#include "ui/recent_files.h"
#include "ui/toolbar_keys.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace orvane::ui {

namespace {

// Builds the menu bar and the toolbar and ties each entry to what it runs: a window method, an
// operation on *App_, or the shared routes Run_Action_Item and Run_Toolbar. Shortcuts are set on
// the menu items alone, and the toolbar's buttons only take clicks. Items whose state changes
// later are kept in members, so that the rest of the window can enable, tick or read them. The
// option items are themselves the settings in use, read back through the window's getters, and two
// of them also write each change to the program's store.
QAction* Item(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

} // namespace

// The order of the calls is the order of the menus in the bar.
void Main_Window::Build_Menus() {
    Build_File_Menu();
    Build_Action_Menu();
    Build_Com_Menu();
    Build_Option_Menu();
    Build_Help_Menu();
}

void Main_Window::Build_File_Menu() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    Load_Item_ = Item(file, "mnuFile_Load", "&Load File");
    Load_Item_->setShortcut(QKeySequence::Open);
    connect(Load_Item_, &QAction::triggered, this, [this] { Load_File(); });
    Save_Item_ = Item(file, "mnuFile_Save", "&Save File");
    Save_Item_->setShortcut(QKeySequence::Save);
    // Goes by the toolbar's key, so the menu item and a button with that key take the same route.
    connect(Save_Item_, &QAction::triggered, this, [this] { Run_Toolbar("tbrSave"); });
    Recent_ = std::make_unique<Recent_Menu>(file, this,
                                            [this](const QString& path) { Open_Recent(path); });
    // Locked() is asked here while the Action, COM, Option and Help menus do not exist yet, so it
    // must not depend on their items.
    Recent_->Refresh(Locked());
    View_Item_ = Item(file, "mnuFile_View_Buffer", "View &Buffer");
    View_Item_->setShortcut(View_Buffer_Key);
    connect(View_Item_, &QAction::triggered, this, [this] { Show_Code_Window(); });
    file->addSeparator();
    Production_Item_ = Item(file, "mnuFile_Production", "&Production...");
    Production_Item_->setStatusTip("Program a batch of chips on one or more boards from a job");
    connect(Production_Item_, &QAction::triggered, this, &Main_Window::Show_Production);
    file->addSeparator();
    Stop_Item_ = Item(file, "mnuFile_Stop", "S&top");
    Stop_Item_->setShortcut(Qt::Key_Escape);
    // Esc reaches it from the code buffer window too.
    Stop_Item_->setShortcutContext(Qt::ApplicationShortcut);
    // Nothing runs at start-up, so there is nothing to stop. Request_Stop disables the item again
    // once a stop has been asked for.
    Stop_Item_->setEnabled(false);
    Stop_Item_->setStatusTip("End the running operation after the current exchange");
    connect(Stop_Item_, &QAction::triggered, this, &Main_Window::Request_Stop);
    file->addSeparator();
    QAction* exit = Item(file, "mnuFile_Exit", "E&xit");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Exit_Program ends the application as well as the window, which a plain close() would not
    // state.
    connect(exit, &QAction::triggered, this, &Main_Window::Exit_Program);
}

// The chip operations, each with its key; the right mouse button on the
// window's surface pops it up too.
void Main_Window::Build_Action_Menu() {
    Action_Menu_ = menuBar()->addMenu("&Action");
    Action_Menu_->setObjectName("mnuAction");
    for (const Action_Item& entry : Action_Items()) {
        if (entry.Run == Action_Run::Automatic) Action_Menu_->addSeparator();
        QAction* item = Item(Action_Menu_, entry.Name, entry.Caption);
        item->setShortcut(entry.Key);
        // The tip of the matching toolbar button is set first and the entry's own Tip after it, so
        // the entry's own wins when both are there.
        if (entry.Toolbar_Key)
            for (const Toolbar_Button& button : Toolbar_Buttons())
                if (QString(button.Key) == entry.Toolbar_Key) item->setStatusTip(button.Tip);
        if (entry.Tip) item->setStatusTip(entry.Tip);
        // The handler keeps a reference to the table's entry long after this loop, so
        // Action_Items() has to return a table that outlives the window.
        connect(item, &QAction::triggered, this, [this, &entry] { Run_Action_Item(entry); });
        // Filled in the table's order, so an index here matches the same index in Action_Items().
        // The separators and Reset are not in it.
        Action_Items_.push_back(item);
    }
    Action_Menu_->addSeparator();
    // The board has no reset of its own to run.
    QAction* reset = Item(Action_Menu_, "mnuAction_Reset", "Reset");
    reset->setEnabled(false);
}

void Main_Window::Build_Com_Menu() {
    Com_Menu_ = menuBar()->addMenu("&COM");
    Com_Menu_->setObjectName("mnuCom");
    for (int n = 1; n <= 8; ++n) {
        const QByteArray name = "mnuCom_" + QByteArray::number(n);
        QAction* item = Item(Com_Menu_, name.constData(), QString("COM-%1").arg(n));
        item->setCheckable(true);
        Com_Items_[static_cast<std::size_t>(n - 1)] = item;
        connect(item, &QAction::triggered, this, [this, item, n](bool checked) {
            // The check mark is the logic's to set: put back what it was.
            item->setChecked(!checked);
            Choose_Com_Item(*App_, n);
            Connection_Changed();
        });
    }
    Com_Menu_->addSeparator();
    Scan_Item_ = Item(Com_Menu_, "mnuCom_Scan_Port", "Scan Port");
    connect(Scan_Item_, &QAction::triggered, this, [this] {
        Scan_Port_Menu(*App_);
        Refresh_Com_Tips();
    });
    connect(Com_Menu_, &QMenu::aboutToShow, this, &Main_Window::Refresh_Com_Tips);
}

void Main_Window::Build_Option_Menu() {
    QMenu* option = menuBar()->addMenu("&Option");
    option->setObjectName("mnuOption");
    Auto_Reload_Item_ = Item(option, "mnuOption_Auto_Reload", "Auto reload HEX file");
    Auto_Reload_Item_->setCheckable(true);
    // Ticked until Set_Auto_Reload says otherwise; unlike the two items below, it is not kept in
    // Program_Store.
    Auto_Reload_Item_->setChecked(true);
    Verify_After_Item_ = Item(option, "mnuOption_Verify_After_Program", "Verify after program");
    Check_Signature_Item_ =
        Item(option, "mnuOption_Check_Signature", "Check the chip's signature first");
    Verify_After_Item_->setStatusTip("A program that passed is followed by a verify");
    Check_Signature_Item_->setStatusTip(
        "Read the chip's signature before it is read, checked, erased, written or locked");
    // Kept in the program's own settings store (the settings file keeps the
    // lines it always had).
    for (auto [item, key] : {std::pair{Verify_After_Item_, "checks/verify_after_program"},
                             std::pair{Check_Signature_Item_, "checks/signature"}}) {
        item->setCheckable(true);
        // A key not stored yet counts as on. The value is set before toggled is connected, so
        // reading a setting does not write it straight back.
        item->setChecked(Program_Store().value(key, true).toBool());
        connect(item, &QAction::toggled, this,
                [key](bool on) { Program_Store().setValue(key, on); });
    }
}

void Main_Window::Build_Help_Menu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    QAction* contents = Item(help, "mnuHelp_Contents", "ORVANE &Help");
    contents->setShortcut(QKeySequence::HelpContents);
    connect(contents, &QAction::triggered, this, &Main_Window::Show_Help_Text);
    Firmware_Item_ = Item(help, "mnuHelp_Check_Firmware", "Check firmware version");
    connect(Firmware_Item_, &QAction::triggered, this, [this] {
        Check_Firmware(*App_);
        Connection_Changed();
    });
    help->addSeparator();
    connect(Item(help, "mnuHelp_About", "&About"), &QAction::triggered, this,
            &Main_Window::Show_About);
    QAction* adapter = Item(help, "mnuHelp_Adapter", "Orvane ISP Adapter");
    adapter->setVisible(false);
    connect(adapter, &QAction::triggered, this, &Main_Window::Show_Help);
}

void Main_Window::Build_Toolbar() {
    Toolbar_ = new QToolBar("Toolbar", this);
    Toolbar_->setObjectName("Toolbar1");
    Toolbar_->setMovable(false);
    Toolbar_->setFloatable(false);
    // Without this a right click would bring up the main window's own menu, which offers to hide
    // the toolbar.
    Toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar_->setIconSize(QSize(20, 20));
    QFont small = Toolbar_->font();
    // Relative to the style's font: 10 points become 8.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Toolbar_->setFont(small);
    Toolbar_->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; }"
                            "QToolButton { padding: 1px 1px; margin: 0px; }");
    for (const auto& button : Toolbar_Buttons()) {
        QAction* action = new QAction(Toolbar_Icon(button.Key), button.Caption, this);
        action->setObjectName(button.Key);
        // The keys belong to the menus' items, which run the same.
        action->setToolTip(Toolbar_Tip(button));
        // CONFIG has nothing to run on this programmer.
        action->setEnabled(Toolbar_Mode(button.Key).has_value());
        Toolbar_->addAction(action);
        // The button exists only once the action has been added, so this has to follow addAction.
        // The action keeps the bare key as its name and the button gets a suffix: tbrSave gives
        // tbrSave_Button.
        if (QWidget* w = Toolbar_->widgetForAction(action)) {
            w->setObjectName(QString(button.Key) + "_Button");
            w->setMinimumWidth(40);
        }
        // Copied into a string of its own, so the handler does not depend on the table's entry
        // after the loop.
        const QString key = button.Key;
        connect(action, &QAction::triggered, this, [this, key] { Run_Toolbar(key); });
    }
    addToolBar(Qt::TopToolBarArea, Toolbar_);
}

} // namespace orvane::ui
