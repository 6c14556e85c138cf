#pragma once

#include <QString>

class QWidget;

namespace orvanta {

// The standard dialogs the window opens, behind a small interface so tests
// can answer them and read what was shown.
class Dialogs {
public:
    enum class Icon { warning, information, error };

    virtual ~Dialogs() = default;
    // Modal box with one OK button; returns when dismissed.
    virtual void show_message(QWidget* parent, Icon icon, const QString& title, const QString& text) = 0;
    // The same box with a second button beside OK (which stays the
    // default): whether the user chose the second.
    virtual bool show_message_offering(QWidget* parent, Icon icon, const QString& title, const QString& text,
                                       const QString& offer) = 0;
    // Returns the path chosen to save a file under (suggested: its name),
    // or an empty text when the user cancels.
    virtual QString choose_save_path(QWidget* parent, const QString& title, const QString& suggested) = 0;
    // Returns the chosen folder, or an empty text when the user cancels.
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
};

// The toolkit's own message box and folder chooser.
class QtDialogs : public Dialogs {
public:
    void show_message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    bool show_message_offering(QWidget* parent, Icon icon, const QString& title, const QString& text,
                               const QString& offer) override;
    QString choose_save_path(QWidget* parent, const QString& title, const QString& suggested) override;
    QString choose_folder(QWidget* parent, const QString& title) override;
};

}  // namespace orvanta
