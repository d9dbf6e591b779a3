// cancel.cpp - the request, and the server's cancel run under its lock.
#include "cancel.h"

#include <utility>

namespace browse {

void Cancel::Arm(std::function<void()> serverCancel) {
    const std::lock_guard<std::mutex> lock(mutex_);
    serverCancel_ = std::move(serverCancel);
    if (flag_.load() && serverCancel_) {
        serverCancel_();
    }
}

void Cancel::Request() {
    flag_.store(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (serverCancel_) {
        serverCancel_();
    }
}

} // namespace browse
