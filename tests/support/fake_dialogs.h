#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "app/dialogs.h"

namespace orvanta::testing {

// Answers the window's dialogs from a script and records what was shown.
class FakeDialogs : public Dialogs {
public:
    struct Message {
        Icon icon;
        QString title;
        QString text;
        QString offer;  // the second button, where one was offered
    };

    void show_message(QWidget*, Icon icon, const QString& title, const QString& text) override {
        messages.push_back({icon, title, text, QString()});
        if (on_message) on_message();
    }
    bool show_message_offering(QWidget*, Icon icon, const QString& title, const QString& text,
                               const QString& offer) override {
        messages.push_back({icon, title, text, offer});
        if (on_message) on_message();
        return take_offer;
    }
    QString choose_save_path(QWidget*, const QString& title, const QString& suggested) override {
        save_titles.push_back(title);
        save_suggestions.push_back(suggested);
        return save_answers.isEmpty() ? QString() : save_answers.takeFirst();
    }
    QString choose_folder(QWidget*, const QString& title) override {
        chooser_titles.push_back(title);
        return folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
    }

    std::vector<Message> messages;
    QStringList chooser_titles;
    QStringList folder_answers;  // an empty text answers as a cancel
    std::function<void()> on_message;
    bool take_offer = false;  // the answer to a box with a second button
    QStringList save_titles;
    QStringList save_suggestions;
    QStringList save_answers;  // an empty text, or none left, answers as a cancel
};

}  // namespace orvanta::testing
