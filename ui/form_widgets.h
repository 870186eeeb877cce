#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace talvo {

// A push button whose skinned caption (bold and padded) is never cut: it keeps the width it
// asks for. It is no dialog's default. `name` is its object name when not empty.
QPushButton* newCaptionButton(QWidget* parent, const QString& text, const QString& name = {});

// Where a dialog lays out its labelled fields: one row per field, the label on the left.
struct FieldRows {
    int labelX;
    int fieldX;
    int fieldWidth;
    int firstRowY;
    int rowStep;
};

// The label and line edit of row `row` (object name `name`), placed as `rows` says.
QLineEdit* addLabelledField(QWidget* parent, const FieldRows& rows, const QString& label,
                            const QString& name, int row);

}  // namespace talvo
