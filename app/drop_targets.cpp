#include "app/drop_targets.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QUrl>

namespace orvanta {

std::optional<QString> dropped_folder(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl& url = data->urls().front();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!QFileInfo(path).isDir()) return std::nullopt;
    // In the system's own spelling, as the folder chooser gives it.
    return QDir::toNativeSeparators(path);
}

QStringList dropped_file_names(const QMimeData* data) {
    QStringList names;
    if (data == nullptr || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo file(url.toLocalFile());
        if (!file.isDir()) names.push_back(file.fileName());
    }
    return names;
}

void FolderDropTarget::watch(QWidget* widget) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FolderDropTarget::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (dropped_folder(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (const std::optional<QString> folder = dropped_folder(drop->mimeData())) {
                setting_ = *folder;
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return false;
    }
}

NamesDropTarget::NamesDropTarget(QPlainTextEdit* field) : QObject(field), field_(field) {
    field->viewport()->installEventFilter(this);
}

bool NamesDropTarget::eventFilter(QObject*, QEvent* event) {
    const bool dragging = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (!dragging && event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList names = dropped_file_names(drop->mimeData());
    if (names.isEmpty()) return false;
    drop->acceptProposedAction();
    if (dragging) return true;
    // One edit, so one undo takes the whole drop back.
    QTextCursor cursor(field_->document());
    cursor.movePosition(QTextCursor::End);
    const QString text = field_->toPlainText();
    cursor.insertText((text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) +
                      names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return true;
}

}  // namespace orvanta
