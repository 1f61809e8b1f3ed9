/*
 * Lays out one board's tile and changes it as the run goes on. The constructor builds the labels
 * and the bar from top to bottom and ends in the Ready state. From then on Show sets the state,
 * its colour, the detail and whether the bar is seen, while the note has its own path through
 * Set_Note and Number_Used and outlives a change of state. The texts handed back by the getters
 * are read from the labels themselves.
 */
#include "ui/board_tile.h"

#include "ui/elided_label.h"

#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace orvane::ui {

namespace {

const char* Colour_Of(Board_Tile::State state) {
    using S = Board_Tile::State;
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // State that has no colour. States that break out share the idle grey with any value outside
    // the enum.
    switch (state) {
    case S::Passed:
        return Pass_Colour;
    case S::Failed:
    case S::Lost:
        return Fail_Colour;
    case S::Not_Ready:
    case S::Wrong_Chip:
    case S::Stopped:
        return Stop_Colour;
    case S::Programming:
        return "#2f5f98";
    case S::Ready:
    case S::Connecting:
    case S::Waiting:
    case S::Done:
        break;
    }
    return Idle_Colour;
}

} // namespace

// The labels and the bar are children of the tile, so Qt deletes them with it and the raw pointers
// need no cleanup.
Board_Tile::Board_Tile(const QString& port, const QString& device, QWidget* parent)
    : QFrame(parent), Port_(port), State_Label_(new QLabel(this)), Detail_(new QLabel(this)),
      Note_(new QLabel(this)), Progress_(new QProgressBar(this)) {
    setObjectName("Tile_" + port);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    // At least about 36 characters across, so that a tile stays readable
    // beside the others, and wider where its large text needs it.
    layout->addSpacerItem(new QSpacerItem(fontMetrics().averageCharWidth() * 36, 0,
                                          QSizePolicy::Fixed, QSizePolicy::Fixed));
    // A long device name is cut in the middle, whole in the tip.
    auto* title = new Elided_Label(this, Qt::ElideMiddle);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The port stands alone when the device adds nothing to it; otherwise both are shown, two
    // spaces apart.
    title->Set_Full_Text(device.isEmpty() || device == port ? port : port + "  " + device);
    title->setObjectName("lblPort");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);

    State_Label_->setObjectName("lblState");
    State_Label_->setAlignment(Qt::AlignCenter);
    State_Label_->setAutoFillBackground(true);
    QFont large = State_Label_->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 2.6);
    State_Label_->setFont(large);
    // Measured after setFont, so the two lines are lines of the large font.
    State_Label_->setMinimumHeight(State_Label_->fontMetrics().lineSpacing() * 2);
    // This label has the layout's stretch, so it takes the extra height when the tile grows.
    layout->addWidget(State_Label_, 1);

    Detail_->setObjectName("lblDetail");
    Detail_->setAlignment(Qt::AlignCenter);
    Detail_->setWordWrap(true);
    Detail_->setMinimumHeight(Detail_->fontMetrics().lineSpacing() * 2);
    QFont middle = Detail_->font();
    middle.setPointSizeF(middle.pointSizeF() * 1.3);
    Detail_->setFont(middle);
    layout->addWidget(Detail_);

    Progress_->setObjectName("barStep");
    Progress_->setRange(0, 100);
    Progress_->setMaximumHeight(12);
    Progress_->setTextVisible(false);
    // The bar keeps its room while hidden, so a tile keeps its size.
    QSizePolicy keep = Progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Progress_->setSizePolicy(keep);
    Progress_->setVisible(false);
    layout->addWidget(Progress_);

    Note_->setObjectName("lblNote");
    Note_->setWordWrap(true);
    Note_->setMinimumHeight(Note_->fontMetrics().lineSpacing() * 2);
    Note_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(Note_);
    // Comes last because Show uses the state label, the detail and the bar, and gives the state
    // label its first colour.
    Show(State::Ready, "Ready");
}

void Board_Tile::Show(State state, const QString& text, const QString& detail) {
    State_ = state;
    State_Label_->setText(text);
    State_Label_->setStyleSheet(
        QString("QLabel { background-color: %1; color: white; border-radius: 4px; }")
            .arg(Colour_Of(state)));
    Detail_->setText(detail);
    Progress_->setVisible(state == State::Programming);
    // Every call with Programming starts the bar at 0 again, even if the tile was already
    // programming, so Set_Progress has to come after Show.
    if (state == State::Programming) Progress_->setValue(0);
}

// QProgressBar ignores a value outside its range, here 0 to 100, and keeps the one it had.
void Board_Tile::Set_Progress(int percent) {
    Progress_->setValue(percent);
}

// The plain text is kept apart from the shown one so that the ending can be dropped later.
// "Passed" with 1000 handed back shows "Passed  (serial 1000 not used)"; with an empty text the
// part in brackets stands alone.
void Board_Tile::Set_Note(const QString& text, const QString& handed_back) {
    Note_Text_ = text;
    Handed_Back_ = handed_back;
    const QString unused =
        handed_back.isEmpty() ? QString() : "(serial " + handed_back + " not used)";
    Note_->setText(text.isEmpty() ? unused : unused.isEmpty() ? text : text + "  " + unused);
}

void Board_Tile::Number_Used() {
    // Leaving out the second argument clears Handed_Back_ and the ending. Note_Text_ is passed by
    // reference and so assigned to itself, which QString allows.
    Set_Note(Note_Text_);
}

QString Board_Tile::State_Text() const {
    return State_Label_->text();
}

QString Board_Tile::Detail_Text() const {
    return Detail_->text();
}

// The line as shown, with the ending about an unused serial where there is one, unlike Note_Text_.
QString Board_Tile::Note_Text() const {
    return Note_->text();
}

} // namespace orvane::ui
