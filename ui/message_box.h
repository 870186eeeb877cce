#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace talvo {

enum class MessageIcon { Information, Stop };

// The phone's message boxes: a fixed text in a box with a caption and an OK button. Tests
// install a recorder so that no box waits for a click.
class MessageBoxes {
  public:
    using Recorder = std::function<void(const QString& text, const QString& caption)>;

    // Modal boxes return when closed; the others return at once and close themselves.
    static void show(QWidget* parent, const QString& text, const QString& caption,
                     MessageIcon icon = MessageIcon::Information, bool modal = true);
    // Every later box goes to `recorder` instead of the screen; an empty one restores boxes.
    static void setRecorder(Recorder recorder);
};

}  // namespace talvo
