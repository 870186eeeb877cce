#pragma once

#include <QRect>
#include <QString>

class QApplication;
class QPainter;

namespace talvo {

// One look for every window of the phone: the dark skin's palette and a style sheet for the
// ordinary controls (dialogs, message boxes, menus, edits, lists, check boxes, buttons, tool
// tips), applied once to the whole application.
QString skinStyleSheet();
void applySkinLook(QApplication& app);

// The plain dark panel behind skinned dialogs: one gradient and a rim, drawn to any size.
void paintSkinPanel(QPainter& painter, const QRect& area);

}  // namespace talvo
