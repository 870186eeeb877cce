#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace talvo {

enum class MessageIcon { Information, Stop };

// The phone's message boxes: a fixed text in a box with a caption and an OK button, in the
// frame every window of the phone has. Tests install a recorder so that no box waits for a
// click.
class MessageBoxes {
  public:
    using Recorder = std::function<void(const QString& text, const QString& caption)>;

    // Modal boxes return when closed; the others return at once and close themselves.
    // `detail`, when given, is said under the text in smaller letters.
    static void show(QWidget* parent, const QString& text, const QString& caption,
                     MessageIcon icon = MessageIcon::Information, bool modal = true,
                     const QString& detail = {});
    // A box that gathers: while a box of this caption shown by this call is still open, `text`
    // becomes one more line of it instead of a box of its own. Not modal.
    static void showCollected(QWidget* parent, const QString& text, const QString& caption);
    // A question with Yes and No (No is the default); true for Yes. With a recorder the
    // question is recorded and answered Yes.
    static bool ask(QWidget* parent, const QString& text, const QString& caption);
    // Every later box goes to `recorder` instead of the screen; an empty one restores boxes.
    static void setRecorder(Recorder recorder);
};

}  // namespace talvo
