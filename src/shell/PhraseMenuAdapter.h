// Shows a tree of popup-menu rows as a standard menu: the stand-in for the
// program's own popup component until that component is available here. The
// rows keep their click events; captions are plain text.
#pragma once

#include <QPoint>

class QMenu;
class TExMenuItem;

// The menu deletes itself when it closes; the rows stay owned by their caller
// and must live until then.
QMenu* ShowExMenuAsStandardMenu(TExMenuItem* root, const QPoint& at);
