#include "app/session_end_guard.h"

namespace orvanta {

void come_back_after_updates() {}

struct SessionEndGuard::Blocking {};

SessionEndGuard::SessionEndGuard(QWidget*) {}

SessionEndGuard::~SessionEndGuard() = default;

}  // namespace orvanta
