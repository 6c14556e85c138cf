#pragma once

#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;
class QPlainTextEdit;
class QWidget;

namespace orvanta {

// The folder a drop from a file manager carries: exactly one local folder.
std::optional<QString> dropped_folder(const QMimeData* data);
// The bare names of the local files a drop carries, in its order; folders
// and anything not local are left out.
QStringList dropped_file_names(const QMimeData* data);

// Takes a folder dropped onto the watched widgets into a folder setting,
// just as the chooser would; refuses any other drop, and the setting keeps
// its value.
class FolderDropTarget : public QObject {
public:
    FolderDropTarget(QProperty<QString>& setting, QObject* parent) : QObject(parent), setting_(setting) {}
    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QProperty<QString>& setting_;
};

// Adds the names of files dropped onto the names field, one per line,
// after the text already there. Other drops (text) are the field's own.
class NamesDropTarget : public QObject {
public:
    explicit NamesDropTarget(QPlainTextEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* field_;
};

}  // namespace orvanta
