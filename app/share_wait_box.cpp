#include "app/share_wait_box.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "app/app_messages.h"

namespace orvanta {

ShareWaitBox::ShareWaitBox(QWidget* window, std::function<void()> on_cancel)
    : window_(window),
      on_cancel_(std::move(on_cancel)),
      box_(QMessageBox::Information, QString(), QString(), QMessageBox::Cancel, window) {
    box_.setWindowModality(Qt::NonModal);
    QObject::connect(&box_, &QMessageBox::finished, this, [this] { on_cancel_(); });
    qApp->installEventFilter(this);
}

ShareWaitBox::~ShareWaitBox() { qApp->removeEventFilter(this); }

void ShareWaitBox::silent_for(qint64 silent_ms, qint64 patience_ms) {
    if (silent_ms < patience_ms) return;
    const QString away = QString::fromUtf8(app_messages::kWaitingForShare).arg(silent_ms / 1000);
    box_.setWindowTitle(away);
    box_.setText(away);
    if (!box_.isVisible()) box_.show();
}

void ShareWaitBox::heard() {
    if (box_.isVisible()) box_.hide();
}

bool ShareWaitBox::eventFilter(QObject* receiver, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || widget->window() != window_) return false;
    switch (event->type()) {
        case QEvent::Close:
            on_cancel_();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace orvanta
