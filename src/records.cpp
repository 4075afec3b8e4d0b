// The request record's header lookup, and the body stream that the transport fills as a body
// arrives while an endpoint's helpers read it.
#include "records.h"

#include <algorithm>

std::string request::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

bodyStream::bodyStream(std::size_t length) : buf_(new char[length ? length : 1]), length_(length) {}

bodyStream::bodyStream(std::string_view whole) : view_(whole.data()), length_(whole.size()), got_(whole.size()), in_(whole.size()) {}

void bodyStream::arrived(std::size_t n) {
    got_ += n;
    std::lock_guard g(lock_);
    in_ = got_;
    if (in_ >= wanted_ || in_ == length_) {
        wanted_ = static_cast<std::size_t>(-1);
        more_.notify_all();
    }
}

void bodyStream::cutOff() {
    std::lock_guard g(lock_);
    if (in_ == length_) return;
    cut_ = true;
    more_.notify_all();
}

std::size_t bodyStream::await(std::size_t want) {
    std::unique_lock g(lock_);
    want = std::min(want, length_);
    while (in_ < want && !cut_) {
        wanted_ = std::min(wanted_, want);
        more_.wait(g);
    }
    return in_;
}

bool bodyStream::cut() {
    std::lock_guard g(lock_);
    return cut_;
}
