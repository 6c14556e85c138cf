#include "app/paced_announcements.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

// The toolkit's update handler is a plain function, installed once for all
// the objects pacing now (each its own dialog's, which may outlive the
// next one's start), and the handler it replaced, restored once the last
// of them is gone, whatever order they go in.
struct Pacers {
    std::vector<PacedAnnouncements*> live;
    QAccessible::UpdateHandler earlier = nullptr;
};

Pacers& pacers() {
    static Pacers all;
    return all;
}

}  // namespace

PacedAnnouncements::PacedAnnouncements(int interval_ms, QObject* parent)
    : QObject(parent), interval_ms_(interval_ms) {
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &PacedAnnouncements::send_held);
    Pacers& all = pacers();
    if (all.live.empty()) all.earlier = QAccessible::installUpdateHandler(&PacedAnnouncements::on_update);
    all.live.push_back(this);
}

PacedAnnouncements::~PacedAnnouncements() {
    Pacers& all = pacers();
    all.live.erase(std::find(all.live.begin(), all.live.end(), this));
    if (all.live.empty()) QAccessible::installUpdateHandler(std::exchange(all.earlier, nullptr));
}

void PacedAnnouncements::watch(QObject* control) { watched_.push_back({control, {}, false, false}); }

// The newest pacer that watches the control holds or passes the event;
// one that none watches passes.
void PacedAnnouncements::on_update(QAccessibleEvent* event) {
    const std::vector<PacedAnnouncements*>& live = pacers().live;
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        if ((*it)->watches(event->object())) {
            if (!(*it)->hold(event)) pass(event);
            return;
        }
    }
    pass(event);
}

bool PacedAnnouncements::watches(const QObject* control) const {
    return std::any_of(watched_.begin(), watched_.end(),
                       [control](const Watched& entry) { return entry.control == control; });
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
    if (const QAccessible::UpdateHandler earlier = pacers().earlier) {
        earlier(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&PacedAnnouncements::on_update);
}

}  // namespace orvanta
