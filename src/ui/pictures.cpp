/*
 * Paints the program's icons and pictures in code instead of loading image files. Draw makes a
 * square pixmap and hands a paint function a canvas of 32 by 32 units; small helpers for a chip,
 * arrow, page, tick and padlock are combined by the Paint_ functions, which a table ties to
 * toolbar keys. Toolbar_Icon and Program_Icon repeat the painting for each icon size.
 * Board_Picture is rectangular and works in pixels with a painter of its own. The results are
 * QPixmaps, so a QGuiApplication must exist first.
 */
#include "ui/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane::ui {

namespace {

const QColor Ink(40, 48, 60);
const QColor Chip_Body(52, 58, 70);
const QColor Pin(190, 190, 196);
const QColor Paper(250, 250, 246);
const QColor Accent(36, 110, 200);
const QColor Good(40, 150, 70);
const QColor Bad(200, 60, 50);
const QColor Gold(220, 170, 40);

QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Paint functions draw in units of a 32 by 32 canvas whatever the size: at 16 pixels a unit is
    // half a pixel, at 48 it is 1.5. Pen widths and font sizes scale along.
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    return pixmap;
}

// A small chip seen from above, pins left and right.
void Chip(QPainter& p, QRectF body) {
    p.setPen(Qt::NoPen);
    p.setBrush(Pin);
    const int pins = 4;
    for (int i = 0; i < pins; ++i) {
        // The first pin is centred 2 units below the top and the last 2 above the bottom; the
        // final -1 is half a pin's height. A body with top 12 and height 16 gets pins at y 13, 17,
        // 21 and 25.
        const double y = body.top() + 2 + i * (body.height() - 4) / (pins - 1) - 1;
        // Pins lie outside body, so a chip takes six units more width than its rectangle.
        p.drawRect(QRectF(body.left() - 3, y, 3, 2));
        p.drawRect(QRectF(body.right(), y, 3, 2));
    }
    p.setBrush(Chip_Body);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.setBrush(Pin);
    p.drawEllipse(QPointF(body.left() + 3, body.top() + 3), 1.2, 1.2);
}

void Arrow(QPainter& p, QPointF from, QPointF to, QColor colour) {
    p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = to - from;
    // The floor of 1 keeps the division defined when both points are the same; the head then
    // shrinks to a dot.
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len);
    const QPointF n(-u.y(), u.x());
    // n is u turned by a right angle, so the strokes go back 5 units and 4 to either side. From
    // (9, 20) to (16, 27) the head's ends lie near (9.6, 26.3) and (15.3, 20.6).
    p.drawLine(to, to - 5 * u + 4 * n);
    p.drawLine(to, to - 5 * u - 4 * n);
}

void Page(QPainter& p, QRectF r) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Paper);
    QPolygonF sheet;
    sheet << r.topLeft() << QPointF(r.right() - 6, r.top()) << QPointF(r.right(), r.top() + 6)
          << r.bottomRight() << r.bottomLeft();
    p.drawPolygon(sheet);
    p.setPen(QPen(QColor(150, 160, 175), 1));
    // Starts below the cut corner and stops 3 units short of the bottom: a page 14 high gets a
    // single line.
    for (double y = r.top() + 8; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void Tick(QPainter& p, QPointF at, double scale, QColor colour) {
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF mark;
    // scale changes the reach of the mark, not the pen, so a small tick stays bold.
    mark << at + QPointF(-6, 0) * scale << at + QPointF(-2, 4) * scale
         << at + QPointF(6, -5) * scale;
    p.drawPolyline(mark);
}

void Padlock(QPainter& p, QRectF body) {
    p.setPen(QPen(Ink, 2.4));
    p.setBrush(Qt::NoBrush);
    const double w = body.width() * 0.6;
    // drawArc counts sixteenths of a degree anticlockwise from three o'clock, so this is the upper
    // half of the ellipse. A body 18 wide gives a shackle 10.8 wide.
    p.drawArc(QRectF(body.center().x() - w / 2, body.top() - w * 0.9, w, w * 1.6), 0, 180 * 16);
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Gold);
    p.drawRoundedRect(body, 2, 2);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(body.center().x(), body.center().y() - 1), 1.6, 1.6);
    p.drawRect(QRectF(body.center().x() - 0.7, body.center().y(), 1.4, 3.5));
}

void Paint_Load(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Gold);
    QPolygonF folder;
    folder << QPointF(3, 8) << QPointF(12, 8) << QPointF(14, 11) << QPointF(28, 11)
           << QPointF(28, 27) << QPointF(3, 27);
    p.drawPolygon(folder);
    p.setBrush(QColor(245, 205, 90));
    QPolygonF flap;
    flap << QPointF(3, 27) << QPointF(8, 15) << QPointF(31, 15) << QPointF(28, 27);
    p.drawPolygon(flap);
}

void Paint_Save(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(Paper);
    p.drawRect(QRectF(8, 4, 16, 10));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(9, 19, 14, 9));
    p.setBrush(Ink);
    p.drawRect(QRectF(19, 6, 3, 6));
}

// The chip on the left, the file at the top right: what READ and VERIFY work
// between.
void Chip_And_File(QPainter& p, double chip_top) {
    Chip(p, QRectF(5, chip_top, 12, 16));
    Page(p, QRectF(19, 3, 11, 14));
}

void Paint_Read(QPainter& p) {
    Chip_And_File(p, 12);
    Arrow(p, QPointF(12, 9), QPointF(20, 2.5), Accent);
}

void Paint_Blank(QPainter& p) {
    Chip(p, QRectF(9, 6, 14, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(Paper);
    // The disc covers the chip's lower right corner, so the green tick stands on a light ground.
    p.drawEllipse(QPointF(22, 22), 8, 8);
    Tick(p, QPointF(22, 23), 0.8, Good);
}

void Paint_Erase(QPainter& p) {
    Chip(p, QRectF(5, 6, 14, 20));
    p.save();
    // Shift first, then turn: the eraser rotates about (22, 20) and not about the corner of the
    // canvas.
    p.translate(22, 20);
    p.rotate(-40);
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(QColor(240, 130, 150));
    p.drawRect(QRectF(-4, -8, 8, 10));
    p.setBrush(Paper);
    p.drawRect(QRectF(-4, 2, 8, 5));
    p.restore();
}

void Paint_Program(QPainter& p) {
    Page(p, QRectF(2, 3, 11, 14));
    Chip(p, QRectF(16, 12, 12, 16));
    Arrow(p, QPointF(9, 20), QPointF(16, 27), Good);
}

void Paint_Verify(QPainter& p) {
    Chip_And_File(p, 8);
    Tick(p, QPointF(22, 24), 0.9, Good);
}

void Paint_Lock(QPainter& p) {
    Padlock(p, QRectF(7, 14, 18, 14));
}

void Paint_Config(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(QColor(150, 160, 175));
    for (int i = 0; i < 8; ++i) {
        // Each tooth starts from the saved canvas; without restore() the shifts and turns would
        // add up. The teeth reach in to 7 units from the middle, where the disc of radius 9 drawn
        // afterwards covers their inner ends.
        p.save();
        p.translate(16, 16);
        p.rotate(i * 45);
        p.drawRect(QRectF(-2.5, -13, 5, 6));
        p.restore();
    }
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setBrush(Paper);
    p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
}

void Paint_View_Code(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Paper);
    p.drawRect(QRectF(3, 5, 26, 22));
    p.setBrush(QColor(200, 215, 235));
    p.drawRect(QRectF(3, 5, 26, 5));
    p.drawRect(QRectF(3, 5, 6, 22));
    p.setPen(QPen(QColor(150, 160, 175), 1));
    for (double x = 14; x < 29; x += 5)
        p.drawLine(QPointF(x, 10), QPointF(x, 27));
    for (double y = 15; y < 27; y += 5)
        p.drawLine(QPointF(9, y), QPointF(29, y));
}

void Paint_Detect_ID(QPainter& p) {
    Chip(p, QRectF(9, 4, 14, 18));
    p.setPen(QPen(Accent, 2.4));
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawEllipse(QPointF(14, 17), 7, 7);
    // The handle starts on the rim of the lens: at 45 degrees a radius of 7 is about 5 units
    // across and 5 down from (14, 17).
    p.drawLine(QPointF(19, 22), QPointF(27, 30));
}

// A plain function pointer lets the table be constexpr. A new icon needs a Paint_ function and one
// row.
struct Toolbar_Picture {
    const char* Key;
    void (*Paint)(QPainter&);
};

constexpr Toolbar_Picture Toolbar_Pictures[] = {
    {"tbrLoad", Paint_Load},           {"tbrSave", Paint_Save},
    {"tbrRead", Paint_Read},           {"tbrBlank", Paint_Blank},
    {"tbrErase", Paint_Erase},         {"tbrProgram", Paint_Program},
    {"tbrVerify", Paint_Verify},       {"tbrLock", Paint_Lock},
    {"tbrConfig", Paint_Config},       {"tbrViewCode", Paint_View_Code},
    {"tbrDetect_ID", Paint_Detect_ID},
};

// An unknown key paints nothing.
void Paint_Toolbar(QPainter& p, const QString& key) {
    // The match is exact and case-sensitive. The loop goes on after a hit, so a key listed twice
    // would paint both pictures over each other.
    for (const auto& picture : Toolbar_Pictures)
        if (key == QLatin1String(picture.Key)) picture.Paint(p);
}

} // namespace

QIcon Toolbar_Icon(const QString& key) {
    QIcon icon;
    // Each size is painted anew, which keeps edges sharper than scaling one pixmap. An unknown key
    // still gets four transparent pixmaps, so isNull() on the icon is false.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(Draw(size, [&](QPainter& p) { Paint_Toolbar(p, key); }));
    return icon;
}

QPixmap Logo_Picture(int size) {
    return Draw(size, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Pin);
        for (int i = 0; i < 6; ++i) {
            const double y = 6 + i * 4;
            // The pins reach one unit under the body, which is painted over them.
            p.drawRect(QRectF(3, y, 4, 2));
            p.drawRect(QRectF(25, y, 4, 2));
        }
        QLinearGradient shade(0, 0, 32, 32);
        shade.setColorAt(0, QColor(70, 78, 94));
        shade.setColorAt(1, Chip_Body);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(6, 3, 20, 27), 2, 2);
        p.setBrush(Pin);
        p.drawEllipse(QPointF(16, 3), 2.5, 2.0);
        QFont font;
        // The size is in canvas units: a logo of 128 pixels has a scale of 4 and so a font of 40
        // pixels.
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Gold);
        p.drawText(QRectF(6, 8, 20, 18), Qt::AlignCenter, "51");
    });
}

QIcon Program_Icon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(Logo_Picture(size));
    return icon;
}

QPixmap Board_Picture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF board(4, 4, width - 8, height - 8);
    p.setPen(QPen(QColor(20, 70, 40), 2));
    p.setBrush(QColor(30, 120, 70));
    p.drawRoundedRect(board, 8, 8);
    // The 40-pin socket with a chip in it.
    const QRectF socket(board.left() + board.width() * 0.12, board.top() + board.height() * 0.2,
                        board.width() * 0.45, board.height() * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 225));
    p.drawRoundedRect(socket, 4, 4);
    p.setBrush(Chip_Body);
    // The 8 pixels left free at top and bottom hold the rows of contacts drawn next.
    p.drawRoundedRect(socket.adjusted(socket.width() * 0.15, 8, -socket.width() * 0.15, -8), 3, 3);
    p.setBrush(QColor(200, 180, 120));
    for (int i = 0; i < 20; ++i) {
        // Dividing by 19 spreads the twenty contacts from 6 pixels inside the left edge to 6
        // inside the right.
        const double x = socket.left() + 6 + i * (socket.width() - 12) / 19;
        p.drawEllipse(QPointF(x, socket.top() + 4), 1.8, 1.8);
        p.drawEllipse(QPointF(x, socket.bottom() - 4), 1.8, 1.8);
    }
    // The connector for the cable and a power light.
    const QRectF plug(board.right() - board.width() * 0.22, board.top() + board.height() * 0.3,
                      board.width() * 0.16, board.height() * 0.4);
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(plug);
    p.setBrush(QColor(90, 230, 110));
    p.drawEllipse(QPointF(board.right() - 18, board.top() + 16), 5, 5);
    QFont font;
    // Integer division: a height of 280 gives 20 pixels, and any height below 154 gives the
    // minimum of 10.
    font.setPixelSize(std::max(10, height / 14));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(235, 240, 230));
    // The band below the socket: at a height of 280 the socket ends at 221.6 and the text box runs
    // from 225.6 to 267.6, inside the board's edge at 276.
    p.drawText(
        QRectF(socket.left(), board.bottom() - height * 0.18, board.width() * 0.8, height * 0.15),
        Qt::AlignLeft | Qt::AlignVCenter, "ORVANE ISP");
    return pixmap;
}

} // namespace orvane::ui
