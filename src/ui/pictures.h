#pragma once
// The pictures of the program, drawn here with QPainter: the toolbar icons, the
// logo of the About box, the window icon and the board of the help window.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orvane::ui {

// The icon of a toolbar key ("tbrProgram"); an empty icon for an unknown key.
QIcon Toolbar_Icon(const QString& key);
// The program's logo: a 40-pin chip with "51" on it.
QPixmap Logo_Picture(int size);
QIcon Program_Icon();
// The programmer board with its socket, for the help window.
QPixmap Board_Picture(int width, int height);

} // namespace orvane::ui
