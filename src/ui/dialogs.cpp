/*
 * Builds the dialogs and leaves showing them to the caller. The Make_ functions set up Qt's stock
 * dialogs and hand them over in a unique_ptr, while the three dialog classes create their child
 * widgets and layout in their constructors. Sizes are measured from titles, texts and fonts, so a
 * title and its contents have to be set before Title_Room, Keep_Title_Whole or Fix_Size runs.
 * Child widgets belong to their parent dialog, which is why the raw pointers here are not deleted
 * by hand.
 */
#include "ui/dialogs.h"

#include "ui/pictures.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace orvane::ui {

// The owner becomes the Qt parent, and a parent deletes the children it still has, so the returned
// pointer has to be released before the owner goes. The same holds for the other Make_ functions
// when they are given a parent.
std::unique_ptr<QFileDialog> Make_File_Dialog(QWidget& owner, bool save, const QString& caption,
                                              const QString& start, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(&owner, caption, start, filter);
    dialog->setObjectName(save ? "dlgSave_File" : "dlgOpen_File");
    // The desktop's own dialog may be drawn by another program, larger than
    // the screen: Qt's is the program's to size.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        // The raw pointer lets the lambda reach the dialog after the unique_ptr has moved to the
        // caller. The dialog is both sender and context of the connection, so the connection ends
        // with it.
        QFileDialog* self = dialog.get();
        const auto follow = [self](const QString& chosen) {
            self->setDefaultSuffix(Filter_Extension(chosen));
        };
        // filterSelected comes when a person picks a filter, so the first one is applied by hand:
        // "Hex File (*.hex);;Text File (*.txt)" starts with the suffix "hex".
        follow(filter.section(";;", 0, 0));
        QObject::connect(self, &QFileDialog::filterSelected, self, follow);
    }
    // As large as it likes to be, within the screen less the frame a window
    // has here and a margin (a window manager may add a grip to a window that
    // can be resized, as the owner is not); centred over the owner and on the
    // screen.
    const QWidget& top = *owner.window();
    const QRect area = Available_Area(top);
    const QSize frame = Frame_Extra(top);
    const int margin = Twips(120);
    // Twips(120) is 8 pixels: with an area of 1024 by 768 and a frame of 8 by 30, the dialog
    // itself may take 1000 by 722.
    const QSize room = area.size() - frame - QSize(2 * margin, 2 * margin);
    // With an empty area there is nothing to fit into, and the dialog keeps the size and place Qt
    // gives it.
    if (!area.isEmpty()) {
        const QSize least = dialog->minimumSizeHint();
        if (least.width() > room.width() || least.height() > room.height()) {
            // Its parts would rather be larger than the screen: they give way.
            if (dialog->layout()) dialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
            // boundedTo takes the smaller of each dimension separately: a least size of 1100 by
            // 500 in a room of 1000 by 722 becomes 1000 by 500.
            dialog->setMinimumSize(least.boundedTo(room));
        }
        dialog->setMaximumSize(room);
        // The dialog grows to its size hint first and is cut to the room last, so the room wins
        // where the two disagree.
        dialog->resize(dialog->size().expandedTo(dialog->sizeHint()).boundedTo(room));
        // Both rectangles include the window frame, because move() places the frame's corner. An
        // owner at x = 100, 800 wide, and a whole width of 600 give 100 + 400 - 300 = 200. The
        // whole fits the area less its margins, since `room` left out both the frame and the
        // margins.
        const QRect over = top.frameGeometry();
        const QSize whole = dialog->size() + frame;
        const QRect centred(QPoint(over.left() + over.width() / 2 - whole.width() / 2,
                                   over.top() + over.height() / 2 - whole.height() / 2),
                            whole);
        dialog->move(Inside(centred, area.adjusted(margin, margin, -margin, -margin)).topLeft());
    }
    return dialog;
}

// With "hex", "dir/a" becomes "dir/a.hex" and "a." also becomes "a.hex", without a second dot.
// "a.txt" keeps its own extension, and "dir/" comes back unchanged because it names no file.
QString With_Extension(const QString& path, const QString& extension) {
    if (path.isEmpty() || extension.isEmpty()) return path;
    const QFileInfo info(path);
    if (!info.suffix().isEmpty() || info.fileName().isEmpty()) return path;
    return path.endsWith('.') ? path + extension : path + '.' + extension;
}

// Takes the letters, digits and underscores after the first "*.", so "Text (*.txt *.log)" gives
// "txt". "All (*.*)" has no such run and gives an empty string, which as a default suffix adds
// nothing.
QString Filter_Extension(const QString& filter) {
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9_]+))");
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

int Title_Room(const QWidget& window) {
    // Window managers draw titles bold, in about the size of the text font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Each button is taken as a square a little taller than the text. With a text height of 16
    // that is 24 pixels, so four of them and the slack add 4 * 24 + 24 = 120 to the title's width.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(window.windowTitle()) + 4 * button + 24;
}

namespace {

// A message box sizes itself to its text alone: a row of the title's width
// keeps the title whole.
void Keep_Title_Whole(QMessageBox& box) {
    // The spacer has no height and goes in a new row below the last, across all columns, so it
    // widens the box without moving its parts. If the layout is not a grid, the box is left as it
    // is.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Title_Room(box), 0, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
}

} // namespace

std::unique_ptr<QMessageBox> Make_Message_Box(QWidget* parent, const QString& text,
                                              const QString& title) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box->setObjectName("msgMessage");
    Keep_Title_Whole(*box);
    return box;
}

std::unique_ptr<QInputDialog> Make_Input_Box(QWidget* parent, const QString& prompt) {
    auto box = std::make_unique<QInputDialog>(parent);
    box->setObjectName("dlgInput");
    box->setWindowTitle("ORVANE");
    box->setInputMode(QInputDialog::TextInput);
    box->setLabelText(prompt);
    // A minimum width is enough for an input box, so it needs no spacer row.
    box->setMinimumWidth(Title_Room(*box));
    return box;
}

std::unique_ptr<QMessageBox> Make_Question(QWidget* parent, const QString& question) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, "ORVANE", question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName("msgQuestion");
    // Enter pressed without choosing a button answers No.
    box->setDefaultButton(QMessageBox::No);
    Keep_Title_Whole(*box);
    return box;
}

// A clicked button decides alone, whatever `result` says. `result` counts only when no button was
// clicked, as after accept(), and then both Accepted and the Yes code mean yes.
bool Is_Yes(const QMessageBox& question, int result) {
    if (question.clickedButton())
        return question.clickedButton() == question.button(QMessageBox::Yes);
    return result == QDialog::Accepted || result == QMessageBox::Yes;
}

namespace {

QFrame* Horizontal_Line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A fixed window of the given size in twips, grown only where the fonts of
// this desktop need more room than the size allows (texts and title are never
// cut).
void Fix_Size(QDialog& dialog, int width_twips, int height_twips) {
    // The requested size is a lower limit in each dimension: 4080 by 1545 twips is 272 by 103
    // pixels, and a size hint of 300 by 90 makes it 300 by 103.
    QSize size = QSize(Twips(width_twips), Twips(height_twips)).expandedTo(dialog.sizeHint());
    size.setWidth(std::max(size.width(), Title_Room(dialog)));
    // The height comes after the width is final, because wrapped text needs a different number of
    // lines at a different width.
    if (QLayout* layout = dialog.layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    dialog.setFixedSize(size);
}

// CustomizeWindowHint drops the default title bar buttons, so just the title and the close button
// remain. setWindowFlags hides a window that is already visible, so this belongs before showing.
void No_Min_Max(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
}

} // namespace

namespace {

// "OK", the default button, accepting the dialog.
QPushButton* Ok_Button(QDialog& dialog) {
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    return ok;
}

QLabel* Named_Label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The text takes the spare width and the upper row the spare height; the stretch in the lower row
// keeps OK at the right.
void Lay_Out_Alert(QDialog& dialog, QLabel* picture, QLabel* text, QPushButton* ok) {
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(top, 1);
    layout->addWidget(Horizontal_Line(&dialog));
    layout->addLayout(bottom);
}

// Room for each of the two alert texts: the widest line of one and the three
// lines of the other.
QSize Room_For_Alerts(QLabel& label) {
    // A default QSize is -1 by -1, so the first hint replaces it. Width and height grow
    // separately: hints of 200 by 16 and 120 by 48 give 200 by 48. The label is left holding the
    // last text, which the caller has to clear.
    QSize room;
    for (const char* text : {Alert_Port_Not_Open, Alert_Board_Not_Found, Alert_Connection_Lost}) {
        label.setText(text);
        room = room.expandedTo(label.sizeHint());
    }
    return room;
}

} // namespace

Alert_Dialog::Alert_Dialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAlert_Dialog");
    setWindowTitle("Alert Information");
    No_Min_Max(*this);
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgAlert");
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Label_ = new QLabel(this);
    Label_->setObjectName("lblAlert_Information");
    Label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_->setMinimumHeight(fontMetrics().lineSpacing() * 3);

    Lay_Out_Alert(*this, picture, Label_, Ok_Button(*this));
    // The minimum has to be set before Fix_Size, whose size hint takes it in. The window is fixed
    // afterwards, so each alert text must already have its room when Set_Kind puts it in.
    Label_->setMinimumSize(Room_For_Alerts(*Label_));
    Fix_Size(*this, 4080, 1545);
    Label_->clear();
}

// The range is checked before the cast, so 0, 1 and 2 set a text, while -1 or 3 leaves the label
// as it was, empty if no kind has been set yet.
void Alert_Dialog::Set_Kind(int kind) {
    if (kind >= 0 && kind <= 2) Label_->setText(Alert_Text(static_cast<Alert_Kind>(kind)));
}

QString Alert_Dialog::Text() const {
    return Label_->text();
}

namespace {

// Carries the widgets from Make_About_Parts to Lay_Out_About. The pointers do not own anything:
// the dialog is the parent of each widget.
struct About_Parts {
    QLabel* Logo;
    QTextEdit* Description;
    QLabel* Title;
    QLabel* Version;
    QLabel* Web;
    QLabel* Maker;
    QPushButton* Ok;
};

QTextEdit* About_Description(QWidget* parent) {
    auto* description = new QTextEdit(parent);
    description->setObjectName("rtfDescription");
    description->setReadOnly(true);
    description->setPlainText(
        "This program is support to the Orvane hardware tool. It is an MCS-51 programmer "
        "tool.\n"
        "\n"
        "--------------------------------\n"
        "Working tool\n"
        "*Hardware : Orvane\n"
        "*Firmware  : V 2.x.x\n"
        "--------------------------------");
    return description;
}

About_Parts Make_About_Parts(QDialog& dialog) {
    About_Parts parts{};
    parts.Logo = Named_Label({}, "picLogo", &dialog);
    parts.Logo->setPixmap(Logo_Picture(48));
    parts.Logo->setAlignment(Qt::AlignCenter);
    parts.Description = About_Description(&dialog);
    QFont bold = dialog.font();
    bold.setBold(true);
    parts.Title = Named_Label("ORVANE", "lblTitle", &dialog);
    parts.Title->setFont(bold);
    parts.Title->setAlignment(Qt::AlignCenter);
    parts.Version = Named_Label(QString("Version ") + Program_Version, "lblVersion", &dialog);
    parts.Version->setFont(bold);
    parts.Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    parts.Web = Named_Label(Maker_Web_Address, "lblWeb_Address", &dialog);
    parts.Maker = Named_Label(Maker_Name, "lblMaker", &dialog);
    parts.Ok = Ok_Button(dialog);
    parts.Ok->setAutoDefault(true);
    return parts;
}

// The description spans the first two rows, beside the logo and the title. Row 0 and column 1 take
// the spare room, so extra size goes to the logo's row and the description.
void Lay_Out_About(QDialog& dialog, const About_Parts& parts) {
    auto* grid = new QGridLayout(&dialog);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(parts.Logo, 0, 0);
    grid->addWidget(parts.Description, 0, 1, 2, 1);
    grid->addWidget(parts.Title, 1, 0);
    grid->addWidget(parts.Version, 2, 1);
    grid->addWidget(Horizontal_Line(&dialog), 3, 0, 1, 2);
    grid->addWidget(parts.Web, 4, 0, 1, 2);
    auto* last = new QHBoxLayout;
    last->addWidget(parts.Maker, 1);
    last->addWidget(parts.Ok);
    grid->addLayout(last, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
}

// The description shows whole, without a scroll bar, in any font: a width of
// about 36 characters and the height its text takes there.
void Show_Whole(QTextEdit& description) {
    description.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    description.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text width must be set before the document's height is read, since the height depends on
    // the wrapping. With an average character of 7 pixels the width is 252.
    const int text_width = description.fontMetrics().averageCharWidth() * 36;
    description.document()->setTextWidth(text_width);
    const int frame = 2 * description.frameWidth() +
                      2 * static_cast<int>(description.document()->documentMargin());
    // The document's height already includes its own margins, so only the frame is added; the last
    // 2 pixels make up for the fraction the cast drops.
    description.setMinimumSize(text_width + frame,
                               static_cast<int>(description.document()->size().height()) +
                                   2 * description.frameWidth() + 2);
}

} // namespace

About_Dialog::About_Dialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About ORVANE");
    No_Min_Max(*this);
    setModal(true);
    const About_Parts parts = Make_About_Parts(*this);
    Lay_Out_About(*this, parts);
    // Sets the description's minimum size, which Fix_Size then counts in the size hint, so these
    // two calls keep this order.
    Show_Whole(*parts.Description);
    Fix_Size(*this, 4830, 2490);
}

Help_Window::Help_Window(QWidget* parent) : QDialog(parent) {
    setObjectName("frmHelp");
    setWindowTitle("Orvane ISP Adapter");
    No_Min_Max(*this);
    setModal(false);

    const int width = Twips(7935);
    auto* picture = new QLabel(this);
    picture->setObjectName("picBoard");
    // The window is 529 by 412 pixels before any growth for fonts, so the picture is asked for at
    // 505 by 226, leaving the rest for the note and the button.
    picture->setPixmap(Board_Picture(width - 24, Twips(6180) * 55 / 100));
    picture->setAlignment(Qt::AlignCenter);

    auto* note = new QLabel(
        "Note: Normally the programmer can be working with the power from target board[5V]. "
        "Except for 8 pin MCU the programmer must be control the supply to target board. So "
        "for this device the external power supply need to be connect to programmer and "
        "disconnected the supply from target board.",
        this);
    note->setObjectName("lblNote");
    // Word wrap makes the layout's height depend on its width, which sends Fix_Size through its
    // height-for-width step.
    note->setWordWrap(true);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdOK");
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(note);
    layout->addLayout(bottom);
    Fix_Size(*this, 7935, 6180);
}

} // namespace orvane::ui
