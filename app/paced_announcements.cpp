#include "app/paced_announcements.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

// The one object pacing now; the toolkit's update handler is a plain function.
PacedAnnouncements* pacing = nullptr;

}  // namespace

PacedAnnouncements::PacedAnnouncements(int interval_ms, QObject* parent)
    : QObject(parent), interval_ms_(interval_ms) {
    Q_ASSERT(pacing == nullptr);
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &PacedAnnouncements::send_held);
    pacing = this;
    earlier_handler_ = QAccessible::installUpdateHandler(&PacedAnnouncements::on_update);
}

PacedAnnouncements::~PacedAnnouncements() {
    QAccessible::installUpdateHandler(earlier_handler_);
    pacing = nullptr;
}

void PacedAnnouncements::watch(QObject* control) { watched_.push_back({control, {}, false, false}); }

void PacedAnnouncements::on_update(QAccessibleEvent* event) {
    if (!pacing->hold(event)) pacing->pass(event);
}

bool PacedAnnouncements::hold(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    if (type != QAccessible::NameChanged && type != QAccessible::ValueChanged) return false;
    const auto it = std::find_if(watched_.begin(), watched_.end(),
                                 [event](const Watched& entry) { return entry.control == event->object(); });
    if (it == watched_.end()) return false;
    if (!it->since_sent.isValid() || it->since_sent.hasExpired(interval_ms_)) {
        it->since_sent.start();
        return false;
    }
    (type == QAccessible::NameChanged ? it->name_held : it->value_held) = true;
    if (!flush_.isActive()) flush_.start(std::max<qint64>(0, interval_ms_ - it->since_sent.elapsed()));
    return true;
}

void PacedAnnouncements::send_held() {
    for (Watched& entry : watched_) {
        if (!entry.name_held && !entry.value_held) continue;
        if (entry.since_sent.elapsed() < interval_ms_) {
            flush_.start(interval_ms_ - entry.since_sent.elapsed());
            continue;
        }
        entry.since_sent.start();
        if (std::exchange(entry.name_held, false)) send(entry.control, QAccessible::NameChanged);
        if (std::exchange(entry.value_held, false)) send(entry.control, QAccessible::ValueChanged);
    }
}

// A held change is sent as the control stands now, which is its last state.
void PacedAnnouncements::send(QObject* control, QAccessible::Event type) {
    if (control == nullptr) return;
    if (type == QAccessible::ValueChanged) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        if (iface == nullptr || iface->valueInterface() == nullptr) return;
        QAccessibleValueChangeEvent event(control, iface->valueInterface()->currentValue());
        pass(&event);
    } else {
        QAccessibleEvent event(control, type);
        pass(&event);
    }
}

// On to whatever handled events before: an earlier handler, or the
// platform's screen reader bridge, reached with no handler in the way.
void PacedAnnouncements::pass(QAccessibleEvent* event) {
    if (earlier_handler_ != nullptr) {
        earlier_handler_(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&PacedAnnouncements::on_update);
}

}  // namespace orvanta
