#pragma once

#include <QAccessible>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace orvanta {

// Screen readers speak a control's changes as its accessibility events
// arrive, and a run changes its status line and bar for every name, up to
// thousands of times a second. While an object of this class lives, the
// changes of the controls it watches reach the screen reader at most once
// per interval each: the first at once, later ones held, and the last state
// sent when the interval is over. Other events pass untouched. Several may
// live at once, each with controls of its own.
class PacedAnnouncements : public QObject {
public:
    PacedAnnouncements(int interval_ms, QObject* parent);
    ~PacedAnnouncements() override;
    PacedAnnouncements(const PacedAnnouncements&) = delete;
    PacedAnnouncements& operator=(const PacedAnnouncements&) = delete;

    void watch(QObject* control);

private:
    struct Watched {
        QPointer<QObject> control;
        QElapsedTimer since_sent;
        bool name_held = false;
        bool value_held = false;
    };

    static void on_update(QAccessibleEvent* event);
    static void pass(QAccessibleEvent* event);
    bool watches(const QObject* control) const;
    // Whether the event was held back.
    bool hold(QAccessibleEvent* event);
    void send_held();
    void send(QObject* control, QAccessible::Event type);

    int interval_ms_;
    std::vector<Watched> watched_;
    QTimer flush_;
};

}  // namespace orvanta
