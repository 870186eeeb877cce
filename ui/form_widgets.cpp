/*
 * Builds the small widgets the dialogs share: caption buttons, and labelled line edits placed on
 * fixed rows.
 */
#include "ui/form_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvo {

QPushButton* newCaptionButton(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, parent);
    if (!name.isEmpty()) button->setObjectName(name);
    button->setAutoDefault(false);
    // Polished first so that the style's font and padding are in the size hint the minimum width
    // is taken from.
    button->ensurePolished();
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

QLineEdit* addLabelledField(QWidget* parent, const FieldRows& rows, const QString& label,
                            const QString& name, int row) {
    // With firstRowY 56 and rowStep 42, row 2 sits at y 140.
    int y = rows.firstRowY + row * rows.rowStep;
    auto* caption = new QLabel(label, parent);
    caption->setGeometry(rows.labelX, y, rows.fieldX - rows.labelX, 32);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(rows.fieldX, y, rows.fieldWidth, 32);
    // The label names the field for screen readers.
    caption->setBuddy(edit);
    return edit;
}

}  // namespace talvo
