#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "app/app_messages.h"
#include "app/session_end_guard.h"
#include "files/windows_support.h"

namespace orvanta {

namespace {

// Answers Windows' question whether the session may end (WM_QUERYENDSESSION)
// with no.
class RefuseSessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG") return false;
        if (static_cast<const MSG*>(message)->message != WM_QUERYENDSESSION) return false;
        *result = FALSE;
        return true;
    }
};

}  // namespace

void come_back_after_updates() { ::RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT); }

struct SessionEndGuard::Blocking {
    RefuseSessionEnd refusal;
    HWND window = nullptr;
};

SessionEndGuard::SessionEndGuard(QWidget* window) : blocking_(std::make_unique<Blocking>()) {
    QCoreApplication::instance()->installNativeEventFilter(&blocking_->refusal);
    // The reason Windows shows: only a real window (not Qt's offscreen
    // platform's) has a handle for it.
    if (window != nullptr && window->windowHandle() != nullptr &&
        QGuiApplication::platformName() == QLatin1String("windows")) {
        blocking_->window = reinterpret_cast<HWND>(window->winId());
        ::ShutdownBlockReasonCreate(blocking_->window, to_wide(app_messages::kSessionEndWaits).c_str());
    }
}

SessionEndGuard::~SessionEndGuard() {
    if (blocking_->window != nullptr) ::ShutdownBlockReasonDestroy(blocking_->window);
    QCoreApplication::instance()->removeNativeEventFilter(&blocking_->refusal);
}

}  // namespace orvanta
