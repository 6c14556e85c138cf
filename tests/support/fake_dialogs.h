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
    };

    void show_message(QWidget*, Icon icon, const QString& title, const QString& text) override {
        messages.push_back({icon, title, text});
        if (on_message) on_message();
    }
    QString choose_folder(QWidget*, const QString& title) override {
        chooser_titles.push_back(title);
        return folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
    }

    std::vector<Message> messages;
    QStringList chooser_titles;
    QStringList folder_answers;  // an empty text answers as a cancel
    std::function<void()> on_message;
};

}  // namespace orvanta::testing
